// --json: one parseable object per line, with event, time and the event's own keys.
#include "cli/json_output.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "cli/event_time.h"

namespace korvalin::cli {
namespace {

using Json = nlohmann::ordered_json;
using std::chrono::milliseconds;

// 2026-12-16T05:40:51.007Z
const std::chrono::system_clock::time_point kTime{milliseconds(1797399651007)};

TEST(EventTime, IsIso8601UtcWithMilliseconds) {
    EXPECT_EQ(IsoUtcTime(kTime), "2026-12-16T05:40:51.007Z");
    // A default time_point is the clock's epoch, so this also checks that zero fields are padded
    // to full width.
    EXPECT_EQ(IsoUtcTime(std::chrono::system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
    // 7 ms + 993 ms = 1000 ms, which must carry into the seconds (51 to 52) and still print three
    // digits, .000.
    EXPECT_EQ(IsoUtcTime(kTime + milliseconds(993)), "2026-12-16T05:40:52.000Z");
}

// Parses each line on its own, so an object spread over two lines or a blank line between events
// fails the test. A newline at the very end adds no extra line, because getline yields nothing
// after it.
std::vector<Json> Lines(const std::string& text) {
    std::vector<Json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(Json::parse(line));  // throws, failing the test, unless valid JSON
    }
    return lines;
}

// ordered_json keeps keys in the order they were read, so comparing this list checks the order of
// the keys as well as their names. The default nlohmann::json would return them sorted.
std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

// Sends one event of each kind and checks the lines by position: the calls, the expected keys and
// the event names must stay in the same order. A new event needs a row in both arrays and a higher
// line count.
TEST(JsonOutput, EachEventIsOneLineWithItsKeys) {
    std::ostringstream out;
    // The clock is passed in as a function, so every event carries kTime and its time can be
    // compared exactly.
    JsonOutput json(out, [] { return kTime; });
    DeviceIdentity identity;
    identity.Serial = "00123";
    identity.Slot = "1-1.4";
    identity.Firmware = "TAVI-2.18";
    identity.Loader = "TAVI-1.07";
    identity.PartId = 0x26013F37;
    identity.SectorMap = "SectorMap30";
    identity.MapReason = SectorMapReason::PartId;
    json.DeviceFound({.Serial = "00123", .Slot = "1-1.4", .Location = "/dev/ttyUSB0"});
    json.Identified(identity);
    // Serial 00456 was never announced by DeviceFound, so its slot is expected to be empty rather
    // than left out.
    json.Refused("00456", "Прошивка и прибор не совместимы");
    // Progress and Done are given a serial but no slot, yet their lines must show 1-1.4: the
    // output has to remember the slot from the earlier events for that serial.
    json.Progress("00123", 33, 12);
    json.Done({"00123", false, 133, "Ошибка 133 при прошивке", 2.34567});
    json.Error("no Velmorant device is attached");
    json.RunWarning("История прошивок не записывается: h.sqlite: disk I/O error");

    const std::vector<Json> lines = Lines(out.str());
    // Stops the test on a wrong count, since the loop below uses the line's index to read the two
    // arrays.
    ASSERT_EQ(lines.size(), 7U) << out.str();
    using Keys_ = std::vector<std::string>;
    const Keys_ expected[] = {
        {"event", "time", "serial", "slot", "location"},
        {"event", "time", "serial", "slot", "firmware", "loader", "part_id", "sector_map",
         "sector_map_reason", "loader_started"},
        {"event", "time", "serial", "slot", "reason"},
        {"event", "time", "serial", "slot", "percent", "sector"},
        {"event", "time", "serial", "slot", "ok", "status", "message", "seconds"},
        {"event", "time", "message"},
        {"event", "time", "message"},  // a warning about no device has no serial
    };
    const char* events[] = {"device", "identified", "refused", "progress",
                            "done",   "error",      "warning"};
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(events[i]);
        EXPECT_EQ(lines[i]["event"], events[i]);
        EXPECT_EQ(lines[i]["time"], "2026-12-16T05:40:51.007Z");
        EXPECT_EQ(Keys(lines[i]), expected[i]);
    }
    EXPECT_EQ(lines[0]["location"], "/dev/ttyUSB0");
    // The device's slot in every event that names it; none for a device the run has not listed.
    const std::string slots[] = {"1-1.4", "1-1.4", "", "1-1.4", "1-1.4"};
    // Covers just the first five events. The error and the warning have no slot key, and
    // operator[] on a const JSON object must not be asked for a key that is absent.
    for (size_t i = 0; i < std::size(slots); ++i) {
        EXPECT_EQ(lines[i]["slot"], slots[i]) << events[i];
    }
    // The part id is a JSON number, not hexadecimal text: 0x26013F37 appears in the line as
    // 637615927.
    EXPECT_EQ(lines[1]["part_id"], 0x26013F37);
    EXPECT_EQ(lines[1]["loader_started"], false);
    EXPECT_EQ(lines[2]["reason"], "Прошивка и прибор не совместимы");
    EXPECT_EQ(lines[3]["percent"], 33);
    EXPECT_EQ(lines[3]["sector"], 12);
    EXPECT_EQ(lines[4]["ok"], false);
    EXPECT_EQ(lines[4]["status"], 133);
    EXPECT_EQ(lines[4]["message"], "Ошибка 133 при прошивке");
    // Done was given 2.34567 seconds; three decimals are kept, and rounding gives 2.346 where
    // cutting off would give 2.345.
    EXPECT_DOUBLE_EQ(lines[4]["seconds"].get<double>(), 2.346);
}

TEST(JsonOutput, TheSummaryListsTheDevicesOfEachOutcome) {
    std::ostringstream out;
    JsonOutput json(out, [] { return kTime; });
    json.DeviceFound({.Serial = "00123", .Slot = "A1", .Location = ""});
    json.DeviceFound({.Serial = "00456", .Slot = "A2", .Location = ""});
    RunSummary write;
    write.Action = Command::Write;
    // The outcomes are mixed on purpose: written, failed, written. The summary must gather them by
    // result and keep their order within a group, so 00123 comes before 00789. 00789 was not
    // announced, so its slot is empty.
    write.Outcomes = {{"00123", DeviceResult::Written, "Прошивка завершена успешно"},
                      {"00456", DeviceResult::Failed, "Ошибка 133 при прошивке"},
                      {"00789", DeviceResult::Written, "Прошивка завершена успешно"}};
    write.Code = ExitCode::DeviceFailed;
    json.Summary(write);
    RunSummary list;
    // Action is left at its default, which the expected text below shows to be the list command.
    list.Listed = 2;
    list.Code = ExitCode::Ok;
    json.Summary(list);

    std::vector<Json> lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 4U);
    lines.erase(lines.begin(), lines.begin() + 2);  // the device events
    // Both sides are parsed, so the line breaks and indentation of the raw string do not count. An
    // outcome with no devices stays as an empty array, and DeviceFailed must come out as the
    // number 4.
    EXPECT_EQ(lines[0], Json::parse(R"({"event":"summary","time":"2026-12-16T05:40:51.007Z",
        "command":"write",
        "written":[{"serial":"00123","slot":"A1","message":"Прошивка завершена успешно"},
                   {"serial":"00789","slot":"","message":"Прошивка завершена успешно"}],
        "failed":[{"serial":"00456","slot":"A2","message":"Ошибка 133 при прошивке"}],
        "refused":[],"exit_code":4})"));
    EXPECT_EQ(lines[1], Json::parse(R"({"event":"summary","time":"2026-12-16T05:40:51.007Z",
        "command":"list","listed":2,"exit_code":0})"));
}

// The map's reason by its JSON name; a device that cannot be written has no map and no reason.
TEST(JsonOutput, TheSectorMapsReasonIsNamed) {
    struct Case {
        std::optional<SectorMapReason> Reason;
        const char* Name;
    };
    const Case cases[] = {
        {SectorMapReason::PartId, "part_id"},
        {SectorMapReason::SuffixNoPartId, "suffix_no_part_id"},
        {SectorMapReason::SuffixUnknownPartId, "suffix_unknown_part_id"},
        {std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::ostringstream out;
        // A fresh stream for each case keeps the output to one line, so lines[0] is the line of
        // this case.
        JsonOutput json(out, [] { return kTime; });
        DeviceIdentity identity;
        identity.Serial = "00123";
        identity.MapReason = c.Reason;
        json.Identified(identity);
        const std::vector<Json> lines = Lines(out.str());
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_EQ(lines[0]["sector_map_reason"], c.Name);
    }
}

TEST(JsonOutput, ABrokenTextFromADeviceStillGivesValidJson) {
    std::ostringstream out;
    JsonOutput json(out, [] { return kTime; });
    DeviceIdentity identity;
    identity.Serial = "00123";
    // The byte 0xFF can never occur in UTF-8, and nlohmann's default dump throws on such text.
    // 0x01 is valid UTF-8 but a control character, so JSON must escape it; after parsing it comes
    // back unchanged, while 0xFF has been replaced.
    identity.Firmware = "TAVI-2.18\xFF\x01";
    identity.SectorMap = "SectorMap28";
    identity.MapReason = SectorMapReason::SuffixNoPartId;
    identity.LoaderStarted = true;
    json.Identified(identity);
    const std::vector<Json> lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0]["firmware"], "TAVI-2.18\xEF\xBF\xBD\x01");  // U+FFFD for the stray byte
    EXPECT_EQ(lines[0]["loader_started"], true);
}

}  // namespace
}  // namespace korvalin::cli
