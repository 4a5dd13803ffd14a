// Which devices a command takes: --serial (either spelling), --all, --wait, or the only one.
#include "cli/device_choice.h"

#include <gtest/gtest.h>

namespace korvalin::cli {
namespace {

// Serials match as identical text or as equal numbers, so leading zeros on either side do not
// matter. The false cases set the limits: text compares case by case, "A123" does not count as 0,
// "123x" is not read as 123, part of a number is not enough, and "0" does not select "00000".
TEST(DeviceChoice, SerialMatchesTheListedTextOrTheNumberTheWindowShows) {
    struct Case {
        const char* Listed;
        const char* Given;
        bool Matches;
    };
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

// Keeps the order of the choice, so comparing the result also checks that devices are taken in the
// order listed.
std::vector<std::string> Serials(const DeviceChoice& choice) {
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
    CliOptions byDefault;
    CliOptions all;
    all.All = true;
    CliOptions named;
    named.Serial = "456";
    CliOptions absent;
    absent.Serial = "999";
    CliOptions wait;
    wait.Wait = true;
    // A copy of wait, so this one combines --wait with a serial that is not attached.
    CliOptions waitNamed = wait;
    waitNamed.Serial = "999";

    struct Case {
        const char* Name;
        // References to the locals above, which outlive the table.
        const std::vector<AttachedDevice>& Listed;
        const CliOptions& Options;
        ExitCode Code;
        std::vector<std::string> Taken;
    };
    const std::vector<AttachedDevice> none;
    const Case cases[] = {
        {"the only device", one, byDefault, ExitCode::Ok, {"00123"}},
        {"several without a choice", three, byDefault, ExitCode::Usage, {}},
        {"all of several", three, all, ExitCode::Ok, {"00123", "00456", "00789"}},
        {"named by its number", three, named, ExitCode::Ok, {"00456"}},
        {"named but absent", three, absent, ExitCode::NoDevice, {}},
        {"nothing attached", none, byDefault, ExitCode::NoDevice, {}},
        {"all of nothing", none, all, ExitCode::NoDevice, {}},
        {"waiting for nothing yet", none, wait, ExitCode::Ok, {}},
        {"waiting takes all", three, wait, ExitCode::Ok, {"00123", "00456", "00789"}},
        {"waiting for one not yet there", three, waitNamed, ExitCode::Ok, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const DeviceChoice choice = ChooseDevices(c.Listed, c.Options);
        EXPECT_EQ(choice.Code, c.Code);
        EXPECT_EQ(Serials(choice), c.Taken);
        // A message goes with every refusal and with no accepted choice. Waiting for an absent
        // device is accepted: the code is Ok, the list is empty and nothing is said.
        EXPECT_EQ(choice.Message.empty(), c.Code == ExitCode::Ok) << choice.Message;
    }
}

TEST(DeviceChoice, TheRefusalOfSeveralNamesThemAndTheWayOut) {
    CliOptions byDefault;
    // Two serials and no option is the ambiguous case. The slots and locations are empty because
    // the message is checked only for the serials, joined by a comma, and the two switches that
    // resolve it.
    const DeviceChoice choice = ChooseDevices({{"00123", "", ""}, {"00456", "", ""}}, byDefault);
    EXPECT_NE(choice.Message.find("00123, 00456"), std::string::npos) << choice.Message;
    EXPECT_NE(choice.Message.find("--serial"), std::string::npos);
    EXPECT_NE(choice.Message.find("--all"), std::string::npos);
}

}  // namespace
}  // namespace korvalin::cli
