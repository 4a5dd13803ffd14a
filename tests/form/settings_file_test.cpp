// The settings file's pieces without the window: the INI store's profile-file semantics, the
// position scan, the location rule and the entries written at the end.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/settings_location.h"
#include "form/profile_file.h"
#include "form/settings_store.h"
#include "form/window_position.h"
#include "tests/form/form_support.h"

namespace korvalin::test {
namespace {

// A name already in the file keeps its spelling there and only its value changes. LastFile is new,
// so it takes the caller's spelling, but it must land in the existing [Common] and not open a
// second [COMMON].
TEST(ProfileFile, NamesMatchWithoutRegardToCaseAndKeepTheirSpelling) {
    TempDir dir;
    dir.Write("s.ini", std::string("[Common]\nMainForm=1,2\n"));
    ProfileFile file(dir.File("s.ini"));
    EXPECT_EQ(file.ReadString("COMMON", "mainform", ""), "1,2");
    ASSERT_TRUE(file.WriteString("COMMON", "MAINFORM", "3,4"));
    ASSERT_TRUE(file.WriteString("COMMON", "LastFile", "/a"));
    EXPECT_EQ(dir.Read("s.ini"), IniText("[Common]\nMainForm=3,4\nLastFile=/a\n"));
}

// File order is not numeric order: 7 stays before 0, and a key that is no number is listed as
// well. The new key 1 goes to the end, not between 0 and 7.
TEST(ProfileFile, KeysAreListedInFileOrderAndNewKeysGoLast) {
    TempDir dir;
    dir.Write("s.ini", std::string("[FILES]\n7=x\n0=y\nb=z\n"));
    ProfileFile file(dir.File("s.ini"));
    EXPECT_EQ(file.ReadSectionKeys("files"), (std::vector<std::string>{"7", "0", "b"}));
    ASSERT_TRUE(file.WriteString("FILES", "1", "w"));
    EXPECT_EQ(file.ReadSectionKeys("FILES"), (std::vector<std::string>{"7", "0", "b", "1"}));
}

// The object is made before the file exists, and the first write creates it. The file is read
// while the object is still alive, so a write held back until destruction would fail here.
TEST(ProfileFile, EveryWriteReachesTheFileAtOnceOverWhatIsThere) {
    TempDir dir;
    ProfileFile file(dir.File("s.ini"));
    ASSERT_TRUE(file.WriteString("COMMON", "A", "1"));
    EXPECT_EQ(dir.Read("s.ini"), IniText("[COMMON]\nA=1\n"));
    // Another program changes the file between two writes: its change survives.
    dir.Write("s.ini", std::string("[COMMON]\nA=1\nB=2\n"));
    ASSERT_TRUE(file.WriteString("COMMON", "C", "3"));
    // B is found only if the second write started from the file as it stood then, not from text
    // remembered from the first write.
    EXPECT_EQ(file.ReadString("COMMON", "B", ""), "2");
    EXPECT_EQ(file.ReadString("COMMON", "C", ""), "3");
}

// Each level is tried in turn: no file, no section, no key. None of them is an error to the
// reader, and a file that is not there has an empty list of keys.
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

TEST(ProfileFile, EntriesItDidNotChangeAreWrittenBackByteForByte) {
    struct Case {
        const char* Name;
        // A std::string, because a line may hold a zero byte. That case gives its length, 16, for
        // two lines of 8 bytes each; built from the literal alone, the string would end at the
        // zero.
        std::string Line;  // as it stands in the file
        std::string Key;   // what is read back
        std::string Value;
        std::string Kept;  // what stands in the file after another entry was written
    };
    // Well past the 2047 bytes the case speaks of, so a value cut at that length would come back
    // short.
    const std::string longValue(3000, 'v');
    const Case cases[] = {
        {"a Windows-1251 path", "1=C:\\\xCF\xF0\xEE\xF8\xE8\xE2\xEA\xE0.eraw\n", "1",
         "C:\\\xCF\xF0\xEE\xF8\xE8\xE2\xEA\xE0.eraw",
         "1=C:\\\xCF\xF0\xEE\xF8\xE8\xE2\xEA\xE0.eraw\n"},
        {"bytes that are no UTF-8 at all", "2=/x/\xFF\xFE\x80\n", "2", "/x/\xFF\xFE\x80",
         "2=/x/\xFF\xFE\x80\n"},
        {"a value over 2047 bytes", "3=" + longValue + "\n", "3", longValue,
         "3=" + longValue + "\n"},
        {"a zero byte ends only its own line", std::string("4=ab\0cd\n5=after\n", 16), "5", "after",
         "5=after\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        // The entry under test stands in another section than the one written below, so the write
        // has to carry it over untouched.
        dir.Write("s.ini", "[FILES]\n" + c.Line + "[COMMON]\nA=1\n");
        ProfileFile file(dir.File("s.ini"));
        EXPECT_EQ(file.ReadString("FILES", c.Key, "<missing>"), c.Value);
        // The last entry is compared because the zero byte case has two lines in the section, and
        // the one of interest is the second.
        EXPECT_EQ(ReadSettings(file).Files.back(), c.Value);
        ASSERT_TRUE(file.WriteString("COMMON", "A", "2"));
        const std::string text = dir.Read("s.ini");
        EXPECT_NE(text.find(IniText(c.Kept)), std::string::npos) << text;
        EXPECT_EQ(file.ReadString("FILES", c.Key, "<missing>"), c.Value);
        EXPECT_EQ(file.ReadString("COMMON", "A", ""), "2");
    }
}

// The keys that ReadSettings took the list from are handed back to WriteSettings, which replaces
// them by 0, 1 and so on. With "0=/a" and "2=/b" the list is written as 0 and 1, and key 2 goes;
// otherwise /b would stand there twice. A key with an empty value never entered the list, so it
// stays, and in its old place.
TEST(SettingsStore, KeysReadIntoTheListAreReplacedByItsNumberedKeys) {
    struct Case {
        const char* Name;
        std::string Files;              // the section as found
        std::vector<std::string> Kept;  // its keys after the list has been written back
    };
    const Case cases[] = {
        {"numbered from 0", "0=/a\n1=/b\n", {"0", "1"}},
        {"named keys", "a=/a\nb=/b\n", {"0", "1"}},
        {"a gap", "0=/a\n2=/b\n", {"0", "1"}},
        {"leading zeros", "00=/a\n01=/b\n", {"0", "1"}},
        {"an empty value is no entry and stays", "0=/a\nx=\n1=/b\n", {"0", "x", "1"}},
        {"a repeated path is one entry", "0=/a\n1=/b\n2=/a\n3=/b\n", {"0", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        dir.Write("s.ini", "[FILES]\n" + c.Files);
        ProfileFile file(dir.File("s.ini"));
        // Repeated because the second run reads what the first one wrote: a list that grows or
        // changes its order from run to run shows only then.
        for (int run = 0; run < 3; ++run) {
            const SettingsOnStart read = ReadSettings(file);
            EXPECT_EQ(read.Files, (std::vector<std::string>{"/a", "/b"}));
            // No position and an empty last file: only the list matters here.
            ASSERT_EQ(WriteSettings(file, {std::nullopt, "", read.Files, read.FileKeys}),
                      std::nullopt);
        }
        EXPECT_EQ(file.ReadSectionKeys("FILES"), c.Kept);
    }
}

TEST(ProfileFile, AFileThatCannotBeWrittenFailsTheWrite) {
    TempDir dir;
    // A folder under the file's name stops the write for any user, whereas permission bits would
    // not stop root.
    std::filesystem::create_directory(dir.File("s.ini"));
    ProfileFile file(dir.File("s.ini"));
    EXPECT_FALSE(file.WriteString("COMMON", "A", "1"));
}

// Kept where the title bar and a third of the window show on one screen; otherwise moved onto
// the screen that shows most of it (the first when none shows any).
TEST(WindowPosition, AWindowOutOfReachIsMovedOntoAScreen) {
    // Rectangles are left, top, width, height. The second screen spans 1920 to 3200 and is 56
    // lower in height than the first, so the bottom limit depends on the screen chosen.
    const std::vector<ScreenRect> screens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    // Half of it is 15, which is why a top of -15 is kept and -16 is moved.
    constexpr int kTitle = 30;
    struct Case {
        const char* Name;
        ScreenRect Wanted;
        int Left;
        int Top;
    };
    // A third of the 554 by 200 window is about 185 by 67. At left 2830, 370 of its width still
    // show before 3200, so it stays; at -400 only 154 show, so it moves to 0. At top 990 on the
    // second screen only 34 show, and it moves up to 1024 - 200 = 824. Seen on no screen, it goes
    // to the first: 1920 - 554 = 1366 from far right, 1080 - 200 = 880 from below. A window larger
    // than the screen gets its top left corner at the screen's.
    const Case cases[] = {
        {"on the first screen", {100, 120, 554, 200}, 100, 120},
        {"on the second screen", {2000, 500, 554, 200}, 2000, 500},
        {"across both screens", {1700, 100, 554, 200}, 1700, 100},
        {"a third off the right edge", {2830, 100, 554, 200}, 2830, 100},
        {"title bar just on the screen", {100, 0, 554, 200}, 100, 0},
        {"half the title bar above the screen", {100, -15, 554, 200}, 100, -15},
        {"most of the title bar above the screen", {100, -16, 554, 200}, 100, 0},
        {"less than a third on the screen, off the left edge", {-400, 100, 554, 200}, 0, 100},
        {"less than a third of it below the second screen", {2000, 990, 554, 200}, 2000, 824},
        {"partly visible, title bar off", {-500, -150, 554, 200}, 0, 0},
        {"left of all", {-5000, 300, 554, 200}, 0, 300},
        {"below all", {100, 4000, 554, 200}, 100, 880},
        {"far off both ways", {2147483000, -2147483000, 554, 200}, 1366, 0},
        {"larger than the screen", {-9000, 9000, 3000, 2000}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const ScreenRect placed = PlaceOnScreen(c.Wanted, kTitle, screens);
        EXPECT_EQ(placed.Left, c.Left);
        EXPECT_EQ(placed.Top, c.Top);
    }
    EXPECT_EQ(PlaceOnScreen({-5000, 0, 10, 10}, kTitle, {}).Left, -5000) << "no screen: as wanted";
}

// The text holds the top first and then the left, the reverse of the order in ScreenRect.
TEST(WindowPosition, ScansAsSscanfDoesWithPercentDCommaPercentD) {
    struct Case {
        const char* Text;
        int Count;
        int32_t Top;
        int32_t Left;
    };
    // Count is how many numbers were read, and a number not read stays 0. Blanks are skipped
    // before a number but not before the comma, so "5, 6" gives two and "5 ,6" only one. Text
    // after the second number is ignored. A number too large for 32 bits is held at the nearest
    // limit. The lowest limit is written as a subtraction because 2147483648 does not fit an int
    // before its sign is applied.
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
    // Written without blanks and in the same order, so that ScanPosition reads it back.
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
    // The order of choice: a file beside the program wins even in a folder that cannot be written,
    // then a writable program folder, then an absolute XDG path, then .config under the home
    // folder. With none of these the program's folder is used after all, so there is always a
    // path, though writing to it may fail.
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
        SettingsPlace place{"/opt/k/", c.Holds, c.Writable, c.Xdg, c.Home, ""};
        EXPECT_EQ(ChooseSettingsPath(place), c.Expected);
    }
}

TEST(SettingsLocation, ProbeSeesAWritableFolderAndAnExistingFile) {
    TempDir dir;
    SettingsPlace place = ProbeSettingsPlace(dir.Path());
    EXPECT_TRUE(place.AppDirectoryWritable);
    EXPECT_FALSE(place.AppDirectoryHoldsFile);
    // An empty file is enough: the probe asks whether the file exists, not what it holds.
    dir.Write("Korvalin.ini", std::string());
    EXPECT_TRUE(ProbeSettingsPlace(dir.Path()).AppDirectoryHoldsFile);
    // This place was probed before the file was written, so the choice here rests on the writable
    // folder alone.
    EXPECT_EQ(ChooseSettingsPath(place), dir.File("Korvalin.ini"));
}

TEST(SettingsStore, WritesPositionOnlyWhenGivenAndNeverClearsFiles) {
    TempDir dir;
    dir.Write("s.ini", std::string("[FILES]\n0=old0\n1=old1\n5=old5\n"));
    ProfileFile file(dir.File("s.ini"));
    // No keys are given as read, so none is removed: the one new entry overwrites key 0, and keys
    // 1 and 5 keep their old paths.
    EXPECT_EQ(WriteSettings(file, {std::nullopt, "", {"new0"}, {}}), std::nullopt);
    // LastFile is written even when empty, while a position of std::nullopt leaves MainForm out
    // altogether.
    EXPECT_EQ(file.ReadSectionKeys("COMMON"), (std::vector<std::string>{"LastFile"}));
    const SettingsOnStart read = ReadSettings(file);
    EXPECT_EQ(read.Files, (std::vector<std::string>{"new0", "old1", "old5"}));
    EXPECT_EQ(read.MainForm, "");
}

TEST(SettingsStore, StopsAtTheFirstFailedWrite) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("s.ini"));
    ProfileFile file(dir.File("s.ini"));
    // Four entries are due, and the folder in the file's place would fail each of them, yet one
    // message comes back. It names the file; success would be std::nullopt.
    EXPECT_EQ(WriteSettings(file, {"1,2", "/a", {"x", "y"}, {}}),
              "Unable to write to " + dir.File("s.ini"));
}

}  // namespace
}  // namespace korvalin::test
