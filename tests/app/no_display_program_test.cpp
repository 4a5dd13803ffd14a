// The window started where there is no display: it says so on stderr in the chosen language and
// ends with code 1, instead of Qt's abort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/scratch_dir.h"

namespace korvalin::test {
namespace {

// Nothing names a display; the language variables are the case's.
const std::vector<std::string> kNoDisplay = {
    "QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY=", "LC_ALL=", "LC_MESSAGES=", "LANG="};

// Runs the built program as a separate process without a display and compares its exit code and
// both output streams with the case. A supported KORVALIN_LANG decides the language; otherwise the
// locale does, where an empty or C locale gives Russian and a German one English. Every case sets
// KORVALIN_LANG itself, because kNoDisplay does not blank it.
TEST(NoDisplay, TheWindowSaysSoAndEndsWithOne) {
    struct Case {
        const char* Name;
        std::vector<std::string> Environment;
        // The whole of stderr, compared for equality, so one extra line from Qt fails the case.
        const char* Err;
    };
    const Case cases[] = {
        {"Russian without a locale",
         {"KORVALIN_LANG="},
         "Нет дисплея: задайте DISPLAY или используйте QT_QPA_PLATFORM\n"},
        {"Russian for the C locale",
         {"KORVALIN_LANG=", "LANG=C.UTF-8"},
         "Нет дисплея: задайте DISPLAY или используйте QT_QPA_PLATFORM\n"},
        {"English by override",
         {"KORVALIN_LANG=en"},
         "no display: set DISPLAY, or use QT_QPA_PLATFORM\n"},
        {"English by a German locale",
         {"KORVALIN_LANG=", "LANG=de_DE.UTF-8"},
         "no display: set DISPLAY, or use QT_QPA_PLATFORM\n"},
        {"xcb chosen",
         {"KORVALIN_LANG=en", "QT_QPA_PLATFORM=xcb"},
         "no display: set DISPLAY, or use QT_QPA_PLATFORM\n"},
        {"an unknown override is named once, then the locale decides",
         {"KORVALIN_LANG=fr", "LANG=C"},
         "KORVALIN_LANG=fr не поддерживается (ru или en): язык выбран по локали\n"
         "Нет дисплея: задайте DISPLAY или используйте QT_QPA_PLATFORM\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchDir dir;
        std::vector<std::string> environment = kNoDisplay;
        // The case's entries go after the blank ones, so a name can occur twice: "xcb chosen" has
        // QT_QPA_PLATFORM= and then QT_QPA_PLATFORM=xcb. The cases rely on the later entry taking
        // effect.
        environment.insert(environment.end(), c.Environment.begin(), c.Environment.end());
        const ToolRun run = RunProgram({KORVALIN_PROGRAM, {}, environment, dir.Path("run")});
        EXPECT_EQ(run.ExitCode, 1) << run.Err;
        EXPECT_EQ(run.Err, c.Err);
        EXPECT_EQ(run.Out, "");
    }
}

}  // namespace
}  // namespace korvalin::test
