// The hidden service test as the model runs it: the chord's keys, the service exchange, and the
// caption that shows its answer; refused while a job holds the link.
#include <gtest/gtest.h>

#include <optional>

#include "tests/form/form_fixture.h"

namespace korvalin::test {
namespace {

// One key of a scripted chord, with the gap before it, so that a script reads as a list of pauses
// and letters.
struct Key {
    uint32_t afterMs;  // since the previous key
    int letter;
};

// Moves the fixture's clock on before each key, because the chord is judged by the time between
// keys. Ctrl and Alt are held for the whole script. Every key must come back as handled, also
// where the test is refused or a search runs, so use this only with keys of the chord.
void PressAll(FormModelFixture& fixture, const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        fixture.Clock.Advance(key.afterMs);
        ChordKey chord;
        chord.Key = key.letter;
        chord.Ctrl = true;
        chord.Alt = true;
        EXPECT_TRUE(fixture.Model().FormKeyDown(chord)) << "a chord key is swallowed";
    }
}

// Reduces the tones to their pitches for comparison in order, and checks on the way that each
// lasted 50 ms.
std::vector<uint32_t> Pitches(const std::vector<Tone>& tones) {
    std::vector<uint32_t> pitches;
    for (const Tone& tone : tones) {
        EXPECT_EQ(tone.Ms, 50U);
        pitches.push_back(tone.Hz);
    }
    return pitches;
}

// The smallest reply that these tests expect to pass: the same reply with 13 in place of 14 is
// expected to give "Fail".
const Bytes kOkReply = Reply(stOk, {}, 14);
// The second key comes 1000 ms after the first and the third 2500 ms after the second. The timing
// tests put the limits at under 2000 ms and over 2000 ms.
const std::vector<Key> kChord = {{0, 'P'}, {1000, 'Y'}, {2500, 'Q'}};

// The device and its answers are set before the start, so that the form comes up with a working
// device. Passing std::nullopt as the reply makes the device silent to the service request.
MainFormModel& StartWithDevice(FormModelFixture& fixture,
                               std::optional<Bytes> serviceReply = kOkReply) {
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    DeviceAnswers answers;
    answers.Service = std::move(serviceReply);
    AnswerAs(fixture.Bridge, answers);
    return fixture.StartQuiet();
}

struct ReplyCase {
    const char* name;
    std::vector<FakeDevice> devices;
    std::optional<Bytes> reply;
    BridgeStatus writeStatus;
    const char* caption;
};

TEST(ServiceChord, TheServiceReplyBecomesTheCaption) {
    const std::vector<FakeDevice> device = {{"Velmorant", "00123"}};
    const ReplyCase cases[] = {
        {"success", device, kOkReply, BridgeStatus::Ok, "OK"},
        {"success with a payload", device, Reply(stOk, {1, 2}), BridgeStatus::Ok, "OK"},
        {"status 131", device, Reply(stProtected, {}, 14), BridgeStatus::Ok, "Fail"},
        {"a size below a header's", device, Reply(stOk, {}, 13), BridgeStatus::Ok, "Fail"},
        {"no reply", device, std::nullopt, BridgeStatus::Ok, "Fail"},
        {"the request cannot be written", device, kOkReply, BridgeStatus::IoError, "Fail"},
        {"no device", {}, kOkReply, BridgeStatus::Ok, "Korvalin"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        FormModelFixture fixture;
        MainFormModel& form = StartWithDevice(fixture, c.reply);
        // Changed only after the start: the form starts alike in each case, and a lost device or a
        // failing write meets the chord's exchange alone.
        fixture.Bridge.Devices = c.devices;
        fixture.Bridge.WriteStatus = c.writeStatus;

        PressAll(fixture, kChord);

        // The third beep marks the accepted chord, not its result: it is expected with no device
        // and with a failed write too.
        EXPECT_EQ(Pitches(fixture.Host.Tones), (std::vector<uint32_t>{500, 800, 1000}));
        EXPECT_EQ(form.State().Caption, c.caption);
        EXPECT_FALSE(form.DeviceHandle().IsOpen());
        EXPECT_TRUE(fixture.Host.Messages.empty());
    }
}

// The link is the search's while one runs: the chord then sends nothing.
TEST(ServiceChord, DuringASearchTheTestSendsNothing) {
    FormModelFixture fixture;
    MainFormModel& form = StartWithDevice(fixture);
    form.FindDevice();
    ASSERT_TRUE(form.SearchUnderWay());
    PressAll(fixture, kChord);
    // The device would have answered with success, so a test that ran would have left "OK" here.
    EXPECT_EQ(form.State().Caption, "Korvalin");
    fixture.SettleSearch();
}

TEST(ServiceChord, DuringAJobTheChordSaysTheTestIsUnavailable) {
    FormModelFixture fixture;
    MainFormModel& form = StartWithDevice(fixture);
    form.JobRunning = [] { return true; };
    // Counted after the start, whose own calls on the bridge must not enter the comparison.
    const size_t callsBefore = fixture.Bridge.Calls().size();

    PressAll(fixture, kChord);

    // The job is noticed only at the third key: the first two still beep, and the 1000 Hz tone is
    // left out.
    EXPECT_EQ(Pitches(fixture.Host.Tones), (std::vector<uint32_t>{500, 800}));
    EXPECT_EQ(form.State().Log,
              std::vector<std::string>{"Сервисный тест недоступен во время прошивки"});
    EXPECT_EQ(form.State().Caption, "Korvalin");
    EXPECT_EQ(fixture.Bridge.Calls().size(), callsBefore) << "nothing is sent or closed";
}

}  // namespace
}  // namespace korvalin::test
