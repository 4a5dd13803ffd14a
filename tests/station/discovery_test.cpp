// Finding the device among the listed bridge devices, and the presence check.
#include "station/discovery.h"
#include "station/device_constants.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

#include "tests/link/case_name.h"
#include "tests/link/fake_bridge.h"
#include "tests/station/recording_report.h"
#include "tests/support/virtual_clock.h"

namespace korvalin::test {
namespace {

using Lines = std::vector<std::string>;

Lines Repeat(const std::string& line, size_t times) {
    return Lines(times, line);
}

// Takes the first list by value, so the append changes a copy and the caller's list stays as it
// was.
Lines Join(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct EnumerationCase {
    const char* name;
    std::vector<FakeDevice> devices;
    BridgeStatus countStatus;
    // Failures by index in the bridge's list; an index that is absent here reads normally. The
    // serial map below works the same way.
    std::map<uint32_t, BridgeStatus> descriptionStatus;
    std::map<uint32_t, BridgeStatus> serialStatus;
    Lines log;
    FoundDevice expected;
    uint32_t pauses;  // of 300 ms each
};
// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of its
// raw contents.
void PrintTo(const EnumerationCase& c, std::ostream* out) {
    *out << c.name;
}

// Expected once for each attempt whose description could be read, even when that description is
// another one: the cases with USB Serial expect this same line. So it names the description
// sought, not the one found, and does not mean a match.
const std::string kFound = "found dev Velmorant";
constexpr BridgeStatus kOk = BridgeStatus::Ok;

class Enumeration : public testing::TestWithParam<EnumerationCase> {};

// Runs one enumeration against a scripted bridge and compares the log, the result and the virtual
// time spent. The log shows how many attempts were made, and the pauses show how many of them were
// followed by a wait.
TEST_P(Enumeration, LogsEachAttemptAndFindsTheFirstMatchingDevice) {
    const EnumerationCase& c = GetParam();
    VirtualClock clock;
    FakeBridge bridge{clock};
    bridge.Devices = c.devices;
    bridge.CountStatus = c.countStatus;
    bridge.DescriptionStatus = c.descriptionStatus;
    bridge.SerialStatus = c.serialStatus;
    RecordingReport report;

    const FoundDevice found = EnumerateDevices(bridge, clock, report, kDeviceDescription);

    EXPECT_EQ(report.Log, c.log);
    EXPECT_EQ(found.Found, c.expected.Found);
    EXPECT_EQ(found.Index, c.expected.Index);
    EXPECT_EQ(found.SerialNumber, c.expected.SerialNumber);
    EXPECT_EQ(found.SerialText, c.expected.SerialText);
    EXPECT_EQ(clock.Pauses(), c.pauses);
    // Together with the count above this fixes the total wait: 20 pauses must add up to 6000 ms,
    // all of it on the virtual clock.
    EXPECT_EQ(clock.PausedMs(), c.pauses * 300u);
    // The enumeration never opens a device.
    for (const std::string& call : bridge.Calls()) {
        // With a start position of 0, rfind can match only at the beginning, so this tests whether
        // the call's name starts with open.
        EXPECT_EQ(call.rfind("open", 0), std::string::npos) << call;
    }
    EXPECT_EQ(report.Events.size(), report.Log.size());  // no message, only log lines
}

const FakeDevice kVelmorant{"Velmorant", "00123"};
const FakeDevice kOther{"USB Serial", "A7"};

// The budget of 20 attempts is shared by all indices, not renewed for each. With three devices
// that do not match, index 0 uses 20 attempts, then indices 1 and 2 get one each: 22 log lines and
// 22 pauses. A match on index 1 comes at the 21st attempt and ends the search without a pause of
// its own, hence 21 lines and 20 pauses. An empty list or a failed count ends at once with one
// line.
INSTANTIATE_TEST_SUITE_P(
    Devices, Enumeration,
    testing::Values(
        EnumerationCase{"no_device", {}, kOk, {}, {}, {"FT_ListDevices = 0"}, {}, 0},
        EnumerationCase{"listing_fails",
                        {kVelmorant},
                        BridgeStatus::IoError,
                        {},
                        {},
                        {"FT_ListDevices failed"},
                        {},
                        0},
        EnumerationCase{
            "matching_device", {kVelmorant}, kOk, {}, {}, {kFound}, {true, 0, 123, "00123"}, 0},
        EnumerationCase{"non_matching_device_gets_20_attempts",
                        {kOther},
                        kOk,
                        {},
                        {},
                        Repeat(kFound, 20),
                        {},
                        20},
        EnumerationCase{"longer_description_is_not_a_match",
                        {{"Velmorant II", "00123"}},
                        kOk,
                        {},
                        {},
                        Repeat(kFound, 20),
                        {},
                        20},
        EnumerationCase{"description_cannot_be_read",
                        {kVelmorant},
                        kOk,
                        {{0, BridgeStatus::IoError}},
                        {},
                        Repeat("FT_ListDevices(0) failed with 4", 20),
                        {},
                        20},
        EnumerationCase{"serial_cannot_be_read",
                        {kVelmorant},
                        kOk,
                        {},
                        {{0, BridgeStatus::IoError}},
                        Repeat(kFound, 20),
                        {},
                        20},
        EnumerationCase{"serial_beginning_with_a_letter",
                        {{"Velmorant", "A0123"}},
                        kOk,
                        {},
                        {},
                        {kFound},
                        {true, 0, 0, "A0123"},
                        0},
        EnumerationCase{"second_device_after_the_budget",
                        {kOther, {"Velmorant", "00456"}},
                        kOk,
                        {},
                        {},
                        Repeat(kFound, 21),
                        {true, 1, 456, "00456"},
                        20},
        EnumerationCase{"later_indices_get_one_attempt_each",
                        {kOther, kOther, kOther},
                        kOk,
                        {},
                        {},
                        Repeat(kFound, 22),
                        {},
                        22},
        EnumerationCase{"first_matching_device_wins",
                        {kVelmorant, {"Velmorant", "00456"}},
                        kOk,
                        {},
                        {},
                        {kFound},
                        {true, 0, 123, "00123"},
                        0},
        EnumerationCase{"listed_fewer_than_counted",
                        {kOther, kVelmorant},
                        kOk,
                        {{1, BridgeStatus::DeviceNotFound}},
                        {},
                        Join(Repeat(kFound, 20), {"FT_ListDevices(1) failed with 2"}),
                        {},
                        21}),
    CaseName());

struct SerialCase {
    const char* name;
    const char* text;
    int32_t expected;
};
void PrintTo(const SerialCase& c, std::ostream* out) {
    *out << c.name;
}

class SerialNumber : public testing::TestWithParam<SerialCase> {};

// The text is read as atol reads it: leading white space, one optional sign, then digits up to the
// first other character. Text without such digits gives 0, so 0 does not tell a letter serial from
// a real zero.
TEST_P(SerialNumber, ReadsLikeAtol) {
    EXPECT_EQ(SerialNumberFromText(GetParam().text), GetParam().expected);
}

// Values beyond 32 bits are held at the nearest limit instead of wrapping: 99999999999 gives
// 2147483647. In the sign_alone case the space after the minus ends the number before any digit,
// so the result is 0 and not -5.
INSTANTIATE_TEST_SUITE_P(
    Texts, SerialNumber,
    testing::Values(SerialCase{"leading_zeros", "00123", 123},
                    SerialCase{"letter_first", "A0123", 0}, SerialCase{"empty", "", 0},
                    SerialCase{"white_space_then_digits", " \t\n42x", 42},
                    SerialCase{"digits_then_letters", "123AB", 123}, SerialCase{"minus", "-7", -7},
                    SerialCase{"plus", "+8", 8}, SerialCase{"sign_alone", "- 5", 0},
                    SerialCase{"too_large", "99999999999", std::numeric_limits<int32_t>::max()},
                    SerialCase{"too_small", "-99999999999", std::numeric_limits<int32_t>::min()}),
    CaseName());

struct PresenceCase {
    const char* name;
    std::string description;  // what the open device reports
    BridgeStatus infoStatus;
    bool open;
    bool expected;
};
void PrintTo(const PresenceCase& c, std::ostream* out) {
    *out << c.name;
}

class Presence : public testing::TestWithParam<PresenceCase> {};

// Presence is looser than the enumeration: Velmorant II counts as present here, while the
// enumeration refuses it because it wants the exact text. A shorter text such as Velmo fails,
// since the whole expected description must be there.
TEST_P(Presence, ComparesTheDescriptionsPrefix) {
    const PresenceCase& c = GetParam();
    VirtualClock clock;
    FakeBridge bridge{clock};
    bridge.Devices = {{c.description, "00123"}};
    bridge.InfoStatus = c.infoStatus;
    DeviceLink link{bridge, clock};
    // The link_closed case skips the opening, so a bridge that would report the right description
    // still gives false.
    if (c.open) {
        ASSERT_TRUE(link.OpenDevice());
    }
    EXPECT_EQ(DevicePresent(link, kDeviceDescription), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, Presence,
    testing::Values(PresenceCase{"same_description", "Velmorant", kOk, true, true},
                    PresenceCase{"longer_description", "Velmorant II", kOk, true, true},
                    PresenceCase{"shorter_description", "Velmo", kOk, true, false},
                    PresenceCase{"other_description", "USB Serial", kOk, true, false},
                    PresenceCase{"device_gone", "Velmorant", BridgeStatus::DeviceNotFound, true,
                                 false},
                    PresenceCase{"link_closed", "Velmorant", kOk, false, false}),
    CaseName());

}  // namespace
}  // namespace korvalin::test

namespace korvalin::test {
namespace {

// Unlike the enumeration, this listing goes through the whole list once, keeps every match and
// makes no repeated attempts.
TEST(ListMatching, TakesEveryExactMatchWithASerialInListOrderWithoutPausing) {
    VirtualClock clock;
    FakeBridge bridge{clock};
    bridge.Devices = {{"Velmorant", "00123"}, {"Other", "00999"},     {"Velmorant II", "00777"},
                      {"Velmorant", "A-456"}, {"Velmorant", "00888"}, {"Velmorant", "00789"}};
    bridge.SerialStatus = {{4, BridgeStatus::IoError}};  // its serial cannot be read
    // Read before the call, so that any pause inside the listing would show as a difference at the
    // end.
    const uint32_t before = clock.TickMs();

    const std::vector<FoundDevice> found = ListMatchingDevices(bridge, kDeviceDescription);

    std::vector<std::tuple<uint32_t, std::string, int32_t>> got;
    for (const FoundDevice& device : found) {
        EXPECT_TRUE(device.Found);
        got.emplace_back(device.Index, device.SerialText, device.SerialNumber);
    }
    // Each result keeps its index in the bridge's list, not its place among the matches: indices 1
    // and 2 have other descriptions and 4 has no readable serial, which leaves 0, 3 and 5. A-456
    // is kept although its number reads as 0, so a zero number must not be taken for a missing
    // serial.
    const std::vector<std::tuple<uint32_t, std::string, int32_t>> expected = {
        {0, "00123", 123}, {3, "A-456", 0}, {5, "00789", 789}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(clock.TickMs(), before);

    // When even the count fails, the result is an empty list, the same as for no devices; the
    // caller cannot tell the two apart by it.
    bridge.CountStatus = BridgeStatus::IoError;
    EXPECT_TRUE(ListMatchingDevices(bridge, kDeviceDescription).empty());
}

}  // namespace
}  // namespace korvalin::test
