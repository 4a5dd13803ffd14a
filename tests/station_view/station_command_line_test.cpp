// korvalin-station's command line.
#include "station_view/station_command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvalin {
namespace {

// Parses lists of arguments and checks one of two endings: options are present, or they are absent
// and an exit code says how the program should leave. The table covers the switches, the single
// image path and the station file's name; an unknown switch, a second image or a bad file name
// ends with 2, and help with 0.
TEST(StationCommandLine, ReadsTheSwitchesAndTheImage) {
    struct Case {
        std::vector<std::string> Args;
        int Exit;  // -1: parsed
        bool Simulate;
        bool Arm;
        bool DontCheck;
        const char* Image;
        // Defaulted so that rows without --station-file can leave it out; they then expect an
        // empty name.
        const char* StationFile = "";
    };
    const Case cases[] = {
        {{}, -1, false, false, false, ""},
        {{"--arm", "/home/x/fw.eraw"}, -1, false, true, false, "/home/x/fw.eraw"},
        {{"--simulate", "--dontcheckversion", "fw.eraw"}, -1, true, false, true, "fw.eraw"},
        {{"/arm"}, -1, false, false, false, "/arm"},  // a path, never a Windows-style option
        {{"--unknown"}, 2, false, false, false, ""},
        {{"a.eraw", "b.eraw"}, 2, false, false, false, ""},
        {{"--help"}, 0, false, false, false, ""},
        {{"--station-file", "/etc/k/s.ini", "fw.eraw"},
         -1,
         false,
         false,
         false,
         "fw.eraw",
         "/etc/k/s.ini"},
        // The file's name is never the next option, nor empty.
        {{"--station-file", "--arm"}, 2, false, false, false, ""},
        {{"--station-file", "--simulate", "fw.eraw"}, 2, false, false, false, ""},
        {{"--station-file", ""}, 2, false, false, false, ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& arg : c.Args) {
            joined += "'" + arg + "' ";
        }
        SCOPED_TRACE(joined);
        std::ostringstream out;
        std::ostringstream err;
        const ParsedStationCommandLine parsed = ParseStationCommandLine(c.Args, out, err);
        if (c.Exit >= 0) {
            EXPECT_FALSE(parsed.Options.has_value());
            EXPECT_EQ(parsed.ExitCode, c.Exit);
            // Compares two truths, so it holds both ways: a refusal must write to err, and help
            // must leave err empty.
            EXPECT_EQ(c.Exit == 2, !err.str().empty());
            // Without options there is nothing more to compare, and the checks below would
            // dereference an empty optional.
            continue;
        }
        ASSERT_TRUE(parsed.Options.has_value()) << err.str();
        EXPECT_EQ(parsed.Options->Simulate, c.Simulate);
        EXPECT_EQ(parsed.Options->Arm, c.Arm);
        EXPECT_EQ(parsed.Options->DontCheckVersion, c.DontCheck);
        EXPECT_EQ(parsed.Options->ImagePath, c.Image);
        EXPECT_EQ(parsed.Options->StationFile, c.StationFile);
    }
}

}  // namespace
}  // namespace korvalin
