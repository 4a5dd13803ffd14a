// "autowrite": the write command a second after the identification.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "tests/form/form_fixture.h"

namespace korvalin::test {
namespace {

// Starts the one-device window with and without "autowrite", lets it find a scripted device and
// measures when the write command follows. No image is chosen, so the command shows itself as a
// message box, which the tests count or use as a time mark. Time is read from the fixture's clock
// as the sum of its pauses, so exact differences can be compared.
struct AutoWriteCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string serial;
    bool writes;
};

// With no image chosen, the write command says the file is not valid: its box marks the command.
const std::string kNoImage = "Не корректный файл прошивки";

TEST(DeviceSearch, AutoWriteGivesTheWriteCommandASecondAfterTheIdentification) {
    // Runs one search in a fresh window and returns the milliseconds it paused, with the number of
    // write commands in *commands.
    const auto pausedBySearch = [](const AutoWriteCase& c, int* commands) {
        FormModelFixture fixture;
        fixture.Bridge.Devices = {{"Velmorant", c.serial}};
        AnswerAs(fixture.Bridge, {});
        fixture.StartQuiet(c.arguments);
        // Taken after the start, so pauses made while the window opens don't count.
        const uint64_t before = fixture.Clock.PausedMs();
        fixture.SearchNow();
        *commands = static_cast<int>(
            std::count_if(fixture.Host.Messages.begin(), fixture.Host.Messages.end(),
                          [](const ScriptedHost::Message& m) { return m.Text == kNoImage; }));
        return fixture.Clock.PausedMs() - before;
    };
    int commands = 0;
    // The search may pause on its own account. This run without the switch measures that share,
    // and the cases below are compared with it.
    const uint64_t baseline = pausedBySearch({"no switch", {}, "00123", false}, &commands);
    // The baseline is of use only if no command was given in it.
    ASSERT_EQ(commands, 0);
    const AutoWriteCase cases[] = {
        {"autowrite", {"autowrite"}, "00123", true},
        {"autowrite, no serial number", {"autowrite"}, "X1", false},
    };
    for (const AutoWriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t paused = pausedBySearch(c, &commands);
        EXPECT_EQ(commands, c.writes ? 1 : 0);
        EXPECT_EQ(paused, baseline + (c.writes ? 1000U : 0U));
    }
}

// The pause comes after the device is shown: the labels and the log lines first, then 1000 ms on
// the window's clock, then the write command.
TEST(DeviceSearch, TheAutoWritePauseFollowsTheShownIdentification) {
    FormModelFixture fixture;
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    AnswerAs(fixture.Bridge, {});
    fixture.StartQuiet({"autowrite"});
    std::optional<uint64_t> pausedWhenShown;
    std::string serialWhenShown;
    // Both hooks have to be set before SearchNow, which runs the identification and the command.
    fixture.Host.WhilePainting = [&](const MainFormState& state) {
        const bool loaderShown = std::any_of(
            state.Log.begin(), state.Log.end(),
            [](const std::string& line) { return line.starts_with("Версия загрузчика"); });
        // Keeps only the first paint that shows the loader's line; later paints would move the
        // mark past the pause.
        if (!pausedWhenShown && loaderShown) {
            pausedWhenShown = fixture.Clock.PausedMs();
            serialWhenShown = state.Serial;
        }
    };
    std::optional<uint64_t> pausedAtTheCommand;
    fixture.Host.WhileMessageShown = [&] {
        // The first box is the write command's, and later ones must not overwrite its time.
        if (!pausedAtTheCommand) {
            pausedAtTheCommand = fixture.Clock.PausedMs();
        }
    };

    fixture.SearchNow();

    ASSERT_TRUE(pausedWhenShown.has_value());
    ASSERT_TRUE(pausedAtTheCommand.has_value());
    // The device reports "00123"; the label drops the leading zeros.
    EXPECT_EQ(serialWhenShown, "123") << "the labels show the device before the pause";
    EXPECT_EQ(*pausedAtTheCommand - *pausedWhenShown, 1000U);
}

}  // namespace
}  // namespace korvalin::test
