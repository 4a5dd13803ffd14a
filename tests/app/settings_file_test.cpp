// The settings file's pieces without the window: the INI store's profile-file semantics, the
// position scan, the location rule and the entries written at the end.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/profile_file.h"
#include "app/settings_location.h"
#include "app/settings_store.h"
#include "app/window_position.h"
#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

// A rewritten key keeps the file's spelling, "MainForm", while a new key takes the caller's. Both
// land in the existing [Common] section; no second [COMMON] is added.
TEST(ProfileFile, NamesMatchWithoutRegardToCaseAndKeepTheirSpelling) {
    TempDir dir;
    dir.Write("s.ini", std::string("[Common]\nMainForm=1,2\n"));
    ProfileFile file(dir.File("s.ini"));
    EXPECT_EQ(file.ReadString("COMMON", "mainform", ""), "1,2");
    ASSERT_TRUE(file.WriteString("COMMON", "MAINFORM", "3,4"));
    ASSERT_TRUE(file.WriteString("COMMON", "LastFile", "/a"));
    EXPECT_EQ(dir.Read("s.ini"), "[Common]\nMainForm=3,4\nLastFile=/a\n");
}

// The order is that of the lines, not of the names: "1" is listed after "b" because it was written
// last.
TEST(ProfileFile, KeysAreListedInFileOrderAndNewKeysGoLast) {
    TempDir dir;
    dir.Write("s.ini", std::string("[FILES]\n7=x\n0=y\nb=z\n"));
    ProfileFile file(dir.File("s.ini"));
    EXPECT_EQ(file.ReadSectionKeys("files"), (std::vector<std::string>{"7", "0", "b"}));
    ASSERT_TRUE(file.WriteString("FILES", "1", "w"));
    EXPECT_EQ(file.ReadSectionKeys("FILES"), (std::vector<std::string>{"7", "0", "b", "1"}));
}

// The first write also creates the file, section included.
TEST(ProfileFile, EveryWriteReachesTheFileAtOnceOverWhatIsThere) {
    TempDir dir;
    ProfileFile file(dir.File("s.ini"));
    ASSERT_TRUE(file.WriteString("COMMON", "A", "1"));
    EXPECT_EQ(dir.Read("s.ini"), "[COMMON]\nA=1\n");
    // Another program changes the file between two writes: its change survives.
    dir.Write("s.ini", std::string("[COMMON]\nA=1\nB=2\n"));
    // The same object writes again; had it kept its own copy of the file since the first write,
    // B=2 would be lost here.
    ASSERT_TRUE(file.WriteString("COMMON", "C", "3"));
    EXPECT_EQ(file.ReadString("COMMON", "B", ""), "2");
    EXPECT_EQ(file.ReadString("COMMON", "C", ""), "3");
}

// Covers the three levels that can be absent: the file, then the section, then the key. A list of
// keys has no fallback and comes back empty.
TEST(ProfileFile, MissingFileSectionOrKeyGivesTheFallback) {
    TempDir dir;
    ProfileFile missing(dir.File("none.ini"));
    EXPECT_EQ(missing.ReadString("COMMON", "A", "dflt"), "dflt");
    EXPECT_TRUE(missing.ReadSectionKeys("FILES").empty());
    dir.Write("s.ini", std::string("[COMMON]\nA=1\n"));
    ProfileFile file(dir.File("s.ini"));
    EXPECT_EQ(file.ReadString("OTHER", "A", "dflt"), "dflt");
    EXPECT_EQ(file.ReadString("COMMON", "B", "dflt"), "dflt");
}

TEST(ProfileFile, ValuesAreReadUpTo2047Bytes) {
    TempDir dir;
    const std::string longValue(3000, 'v');
    dir.Write("s.ini", "[COMMON]\nLastFile=" + longValue + "\n");
    EXPECT_EQ(ProfileFile(dir.File("s.ini")).ReadString("COMMON", "LastFile", ""),
              std::string(2047, 'v'));
    // A cut never splits a character: 2046 ASCII bytes and a two-byte letter keep 2046 bytes.
    EXPECT_EQ(CutToLength(std::string(2046, 'a') + "\xD0\x96", 2047), std::string(2046, 'a'));
}

TEST(ProfileFile, AFileThatCannotBeWrittenFailsTheWrite) {
    TempDir dir;
    // A directory under the file's name makes the write fail for every user, root included, which
    // a read-only file would not.
    std::filesystem::create_directory(dir.File("s.ini"));
    ProfileFile file(dir.File("s.ini"));
    EXPECT_FALSE(file.WriteString("COMMON", "A", "1"));
}

TEST(WindowPosition, ScansAsSscanfDoesWithPercentDCommaPercentD) {
    struct Case {
        const char* Text;
        int Count;
        int32_t Top;
        int32_t Left;
    };
    // Count is the number of fields read, and a field not reached stays 0. As with %d, blanks
    // before a number are skipped, but the comma must follow the first number directly: "5, 6"
    // gives two fields, "5 ,6" stops after one. Text after the second number is ignored. Numbers
    // too large for 32 bits stop at the nearest limit instead of wrapping.
    const Case cases[] = {
        {"120,344", 2, 120, 344},
        {"-5,10", 2, -5, 10},
        {"+5,-10", 2, 5, -10},
        {" \t5, 6", 2, 5, 6},
        {"5,6,7", 2, 5, 6},
        {"5,6x", 2, 5, 6},
        {"5 ,6", 1, 5, 0},
        {"5", 1, 5, 0},
        {"5,", 1, 5, 0},
        {"5,x", 1, 5, 0},
        {"", 0, 0, 0},
        {"-", 0, 0, 0},
        {",5", 0, 0, 0},
        {"99999999999,1", 2, 2147483647, 1},
        {"-99999999999,1", 2, -2147483647 - 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const ScannedPosition scanned = ScanPosition(c.Text);
        EXPECT_EQ(scanned.Count, c.Count);
        EXPECT_EQ(scanned.Top, c.Top);
        EXPECT_EQ(scanned.Left, c.Left);
    }
    // Writes the form ScanPosition reads, top first.
    EXPECT_EQ(FormatPosition(-5, 10), "-5,10");
}

TEST(SettingsLocation, BesideTheProgramWhenPossibleElseTheUsersConfigFolder) {
    struct Case {
        const char* Name;
        bool Holds;
        bool Writable;
        const char* Xdg;
        const char* Home;
        const char* Expected;
    };
    // The rows follow the order of choice: a file already beside the program wins, then a writable
    // program folder, then an absolute XDG folder, then .config under the home folder. With
    // neither of the last two, the path beside the program is used although that folder is not
    // writable. "/x" and "/x/" must give the same path, without a doubled slash.
    const Case cases[] = {
        {"holds the file", true, false, "/x", "/h", "/opt/k/Korvalin.ini"},
        {"writable folder", false, true, "/x", "/h", "/opt/k/Korvalin.ini"},
        {"xdg", false, false, "/x", "/h", "/x/korvalin/Korvalin.ini"},
        {"xdg with slash", false, false, "/x/", "/h", "/x/korvalin/Korvalin.ini"},
        {"relative xdg ignored", false, false, "rel", "/h", "/h/.config/korvalin/Korvalin.ini"},
        {"home", false, false, "", "/h", "/h/.config/korvalin/Korvalin.ini"},
        {"nothing else", false, false, "", "", "/opt/k/Korvalin.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SettingsPlace place{"/opt/k/", c.Holds, c.Writable, c.Xdg, c.Home};
        EXPECT_EQ(ChooseSettingsPath(place), c.Expected);
    }
}

TEST(SettingsLocation, ProbeSeesAWritableFolderAndAnExistingFile) {
    TempDir dir;
    SettingsPlace place = ProbeSettingsPlace(dir.Path());
    EXPECT_TRUE(place.AppDirectoryWritable);
    EXPECT_FALSE(place.AppDirectoryHoldsFile);
    // An empty file is enough to count as present.
    dir.Write("Korvalin.ini", std::string());
    EXPECT_TRUE(ProbeSettingsPlace(dir.Path()).AppDirectoryHoldsFile);
    // place still holds the first probe, taken before the file existed, so it is the writable
    // folder that decides here.
    EXPECT_EQ(ChooseSettingsPath(place), dir.File("Korvalin.ini"));
}

TEST(SettingsStore, WritesPositionOnlyWhenGivenAndNeverClearsFiles) {
    TempDir dir;
    dir.Write("s.ini", std::string("[FILES]\n0=old0\n1=old1\n5=old5\n"));
    ProfileFile file(dir.File("s.ini"));
    // No position, an empty last file and one list entry. The missing position leaves MainForm
    // unwritten, while the empty LastFile still gets its key. The list entry replaces key 0; keys
    // 1 and 5 stay, so reading back gives new0, old1, old5.
    EXPECT_EQ(WriteSettings(file, {std::nullopt, "", {"new0"}}), std::nullopt);
    EXPECT_EQ(file.ReadSectionKeys("COMMON"), (std::vector<std::string>{"LastFile"}));
    const SettingsOnStart read = ReadSettings(file);
    EXPECT_EQ(read.Files, (std::vector<std::string>{"new0", "old1", "old5"}));
    EXPECT_EQ(read.MainForm, "");
}

TEST(SettingsStore, StopsAtTheFirstFailedWrite) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("s.ini"));
    ProfileFile file(dir.File("s.ini"));
    // Success is reported as nullopt, failure as a text naming the file. Here the very first write
    // fails, and a single message comes back for the four values given.
    EXPECT_EQ(WriteSettings(file, {"1,2", "/a", {"x", "y"}}),
              "Unable to write to " + dir.File("s.ini"));
}

}  // namespace
}  // namespace korvalin::test
