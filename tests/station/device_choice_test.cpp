// Which devices a station takes: one serial (either spelling), all, with Wait, or the only one.
#include "station/device_choice.h"

#include <gtest/gtest.h>

namespace korvalin {
namespace {

TEST(DeviceChoice, SerialMatchesTheListedTextOrTheNumberTheWindowShows) {
    struct Case {
        const char* Listed;
        const char* Given;
        bool Matches;
    };
    // Equal text matches exactly, so ft4x9z does not match FT4X9Z. Otherwise the two are compared
    // as numbers: 00123 and 123 both read 123, while 123x is refused for its tail. The number 0
    // names no device here: neither A123, which has no leading digits to read, nor 00000.
    const Case cases[] = {
        {"00123", "00123", true},    {"00123", "123", true}, {"123", "00123", true},
        {"00123", "124", false},     {"00123", "12", false}, {"A123", "A123", true},
        {"A123", "0", false},        {"00000", "0", false},  {"00123", "123x", false},
        {"FT4X9Z", "ft4x9z", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Listed) + " / " + c.Given);
        EXPECT_EQ(SerialMatches(c.Listed, c.Given), c.Matches);
    }
}

// Keeps the order of the choice, so comparing the result checks the order of the taken devices as
// well as their serials.
std::vector<std::string> Serials(const StationChoice& choice) {
    std::vector<std::string> serials;
    for (const AttachedDevice& device : choice.Devices) {
        serials.push_back(device.Serial);
    }
    return serials;
}

TEST(DeviceChoice, TakesTheNamedAllOrTheOnlyDevice) {
    const std::vector<AttachedDevice> one = {
        {.Serial = "00123", .Slot = "1-1", .Location = "/dev/ttyUSB0"}};
    const std::vector<AttachedDevice> three = {{.Serial = "00123", .Slot = "A1", .Location = ""},
                                               {.Serial = "00456", .Slot = "A2", .Location = ""},
                                               {.Serial = "00789", .Slot = "A3", .Location = ""}};
    StationOptions byDefault;
    StationOptions all;
    all.All = true;
    StationOptions named;
    named.Serial = "456";
    StationOptions absent;
    absent.Serial = "999";
    StationOptions wait;
    wait.Wait = true;
    // Copied from wait, so the two differ only in the named serial.
    StationOptions waitNamed = wait;
    waitNamed.Serial = "999";

    struct Case {
        const char* Name;
        // Lists and options are held by reference, so whatever a case names must live until the
        // loop below ends, as the locals of this test do.
        const std::vector<AttachedDevice>& Listed;
        const StationOptions& Options;
        ChoiceRefusal Refusal;
        std::vector<std::string> Taken;
    };
    const std::vector<AttachedDevice> none;
    // The same list gives different results by option. Three devices without a choice are refused
    // with Several, yet Wait takes all three; an empty list is NoDevice, yet with Wait it is no
    // refusal and takes nothing. A named serial goes through the number match, so 456 takes 00456.
    const Case cases[] = {
        {"the only device", one, byDefault, ChoiceRefusal::None, {"00123"}},
        {"several without a choice", three, byDefault, ChoiceRefusal::Several, {}},
        {"all of several", three, all, ChoiceRefusal::None, {"00123", "00456", "00789"}},
        {"named by its number", three, named, ChoiceRefusal::None, {"00456"}},
        {"named but absent", three, absent, ChoiceRefusal::NoDevice, {}},
        {"nothing attached", none, byDefault, ChoiceRefusal::NoDevice, {}},
        {"all of nothing", none, all, ChoiceRefusal::NoDevice, {}},
        {"waiting for nothing yet", none, wait, ChoiceRefusal::None, {}},
        {"waiting takes all", three, wait, ChoiceRefusal::None, {"00123", "00456", "00789"}},
        {"waiting for one not yet there", three, waitNamed, ChoiceRefusal::None, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const StationChoice choice = ChooseDevices(c.Listed, c.Options);
        EXPECT_EQ(choice.Refusal, c.Refusal);
        EXPECT_EQ(Serials(choice), c.Taken);
    }
}

// The engine's refusal names the devices and no option: a window's operator reads it too.
TEST(DeviceChoice, TheRefusalOfSeveralNamesThemAndNoOption) {
    // Must still be in scope when Render runs below, because the expected text is the Russian one.
    const ScopedOperatorLanguage russian(Language::Russian);
    const StationChoice choice = ChooseDevices({{"00123", "", ""}, {"00456", "", ""}}, {});
    const std::string message = Render(choice.Message);
    EXPECT_EQ(message, "подключено несколько приборов (00123, 00456): подключите один");
}

}  // namespace
}  // namespace korvalin
