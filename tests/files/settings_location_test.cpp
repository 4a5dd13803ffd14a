// Where the program keeps its settings on Windows, and what the probe of its folder sees: on Linux
// and, in the cross build, under Wine.
#include "files/settings_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "tests/support/scratch_dir.h"

namespace korvalin {
namespace {

TEST(SettingsOnWindows, BesideTheProgramWhenItHoldsTheFileOrIsWritableElseTheRoamingFolder) {
    struct Case {
        const char* Name;
        bool Holds;
        bool Writable;
        std::string AppData;
        std::string Expected;
    };
    const std::string app = "C:\\Program Files\\Korvalin\\";
    const std::string roaming = "C:\\Users\\op\\AppData\\Roaming";
    const Case cases[] = {
        {"holds the file", true, false, roaming, app + "Korvalin.ini"},
        {"writable folder", false, true, roaming, app + "Korvalin.ini"},
        {"both", true, true, roaming, app + "Korvalin.ini"},
        {"neither", false, false, roaming, roaming + "\\Korvalin\\Korvalin.ini"},
        {"roaming folder with its separator", false, false, roaming + "\\",
         roaming + "\\Korvalin\\Korvalin.ini"},
        {"no roaming folder", false, false, "", app + "Korvalin.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The XDG variables are no part of the rule on Windows.
        const SettingsPlace place{app, c.Holds, c.Writable, "/x", "/h", "/d"};
        EXPECT_EQ(ChooseWindowsFilePath(place, c.AppData, kSettingsFileName), c.Expected);
    }
}

TEST(SettingsOnWindows, TheProbeSeesTheFileAndWhetherTheFolderTakesNewOnes) {
    const test::ScratchDir dir;
    const std::string folder = dir.Path().string() + std::string(1, dir.Path().preferred_separator);
    EXPECT_TRUE(FolderTakesNewFiles(folder));
    EXPECT_FALSE(FolderTakesNewFiles(dir.File("missing")));
    const SettingsPlace empty = ProbeSettingsPlace(folder);
    EXPECT_TRUE(empty.AppDirectoryWritable);
    EXPECT_FALSE(empty.AppDirectoryHoldsFile);
    dir.WriteText("korvalin-station.ini", "");
    EXPECT_FALSE(ProbeSettingsPlace(folder).AppDirectoryHoldsFile);
    EXPECT_TRUE(ProbeSettingsPlace(folder, "korvalin-station.ini").AppDirectoryHoldsFile);
    // The probe leaves nothing behind in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace korvalin
