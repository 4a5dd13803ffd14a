// The settings file as the window reads it when first shown and writes it when destroyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <sstream>

#include "form/profile_file.h"
#include "tests/form/form_fixture.h"

namespace korvalin::test {
namespace {

std::string Value(const FormModelFixture& fixture, const char* section, const char* key) {
    return ProfileFile(fixture.Dir.File("Korvalin.ini")).ReadString(section, key, "<missing>");
}

// Lines equal to wanted, ASCII letter case aside.
int CountLines(const std::string& text, const std::string& wanted) {
    const auto lower = [](std::string line) {
        std::transform(line.begin(), line.end(), line.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return line;
    };
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {  // a Windows line end
            line.pop_back();
        }
        count += lower(line) == lower(wanted) ? 1 : 0;
    }
    return count;
}

TEST(Settings, WithoutAFileNothingIsRestoredAndTheEndWritesPositionAndLastFile) {
    FormModelFixture fixture;
    MainFormModel& form = fixture.Start();
    EXPECT_TRUE(form.SavedPosition.empty());
    EXPECT_TRUE(form.State().RecentFiles.empty());
    EXPECT_TRUE(form.State().ImagePath.empty());
    fixture.Finish(WindowPlace{40, 30});
    EXPECT_EQ(Value(fixture, "COMMON", "MainForm"), "40,30");
    EXPECT_EQ(Value(fixture, "COMMON", "LastFile"), "");
    EXPECT_TRUE(ProfileFile(fixture.Dir.File("Korvalin.ini")).ReadSectionKeys("FILES").empty());
}

TEST(Settings, AnUnmovedWindowLeavesThePositionAsItWasWritten) {
    FormModelFixture fixture;
    fixture.Dir.Write("Korvalin.ini", "[COMMON]\nMainForm=120,344 (kept as typed)\n");
    fixture.Start();
    fixture.Finish();
    EXPECT_EQ(Value(fixture, "COMMON", "MainForm"), "120,344 (kept as typed)");
}

TEST(Settings, AMovedWindowWritesItsNewPosition) {
    FormModelFixture fixture;
    fixture.Dir.Write("Korvalin.ini", "[COMMON]\nMainForm=120,344\n");
    fixture.Start();
    fixture.Finish(WindowPlace{121, 344});
    EXPECT_EQ(Value(fixture, "COMMON", "MainForm"), "121,344");
}

TEST(Settings, FilesWithAGapAreRenumberedAndLoadedOnceAtTheNextStart) {
    FormModelFixture fixture;
    fixture.Dir.Write("Korvalin.ini", "[common]\nmainform=120,344\nlastfile=" KORVALIN_TEST_IMAGES
                                      "last.eraw\n"
                                      "[files]\n0=" KORVALIN_TEST_IMAGES
                                      "a.eraw\n2=" KORVALIN_TEST_IMAGES "c.eraw\n3=\n");
    MainFormModel& form = fixture.Start();
    EXPECT_EQ(form.State().RecentFiles, (std::vector<std::string>{KORVALIN_TEST_IMAGES "a.eraw",
                                                                  KORVALIN_TEST_IMAGES "c.eraw"}));
    EXPECT_EQ(form.State().ImagePath, KORVALIN_TEST_IMAGES "last.eraw");
    EXPECT_EQ(form.PositionToRestore()->Top, 120);
    EXPECT_EQ(form.PositionToRestore()->Left, 344);
    fixture.Finish(WindowPlace{120, 344});

    const std::string text = fixture.Dir.Read("Korvalin.ini");
    EXPECT_EQ(Value(fixture, "COMMON", "MainForm"), "120,344");
    EXPECT_EQ(Value(fixture, "COMMON", "LastFile"), KORVALIN_TEST_IMAGES "last.eraw");
    EXPECT_EQ(Value(fixture, "FILES", "0"), KORVALIN_TEST_IMAGES "a.eraw");
    EXPECT_EQ(Value(fixture, "FILES", "1"), KORVALIN_TEST_IMAGES "c.eraw");
    EXPECT_EQ(Value(fixture, "FILES", "2"), "<missing>") << "read into the list, now key 1";
    EXPECT_EQ(Value(fixture, "FILES", "3"), "") << "an empty key was no entry and stays";
    EXPECT_EQ(CountLines(text, "[files]"), 1) << text;
    EXPECT_EQ(CountLines(text, "[common]"), 1) << text;
}

TEST(Settings, TheRecentListHoldsEachEntryOnceRunAfterRunWhateverItsKeys) {
    for (const char* section :
         {"0=" KORVALIN_TEST_IMAGES "a.eraw\n1=" KORVALIN_TEST_IMAGES "b.eraw\n",
          "a=" KORVALIN_TEST_IMAGES "a.eraw\nb=" KORVALIN_TEST_IMAGES "b.eraw\n",
          "0=" KORVALIN_TEST_IMAGES "a.eraw\n2=" KORVALIN_TEST_IMAGES "b.eraw\n",
          "7=" KORVALIN_TEST_IMAGES "a.eraw\n0=" KORVALIN_TEST_IMAGES "b.eraw\n"}) {
        SCOPED_TRACE(section);
        TempDir dir;
        dir.Write("Korvalin.ini", "[FILES]\n" + std::string(section));
        for (int run = 0; run < 3; ++run) {
            FormModelFixture fixture;
            fixture.Dir.Write("Korvalin.ini", dir.Read("Korvalin.ini"));
            MainFormModel& form = fixture.Start();
            EXPECT_EQ(form.State().RecentFiles,
                      (std::vector<std::string>{KORVALIN_TEST_IMAGES "a.eraw",
                                                KORVALIN_TEST_IMAGES "b.eraw"}));
            fixture.Finish();
            dir.Write("Korvalin.ini", fixture.Dir.Read("Korvalin.ini"));
        }
    }
}

// File names as bytes: Linux's. Windows names files in UTF-16, and the program's 8-bit paths are
// its code page's.
#ifndef _WIN32
TEST(Settings, PathsThatAreNotUtf8TravelAsTheirBytes) {
    // Windows-1251 names, as a settings file carried over from Windows holds them.
    const std::string image = "\xCF\xF0\xEE\xF8\xE8\xE2\xEA\xE0.eraw";
    const std::string recent = KORVALIN_TEST_IMAGES "\xF1\xF2\xE0\xF0\xE0\xFF.eraw";
    FormModelFixture fixture;
    fixture.Dir.Write(image, MakeContainer("ZELT-9.13", std::nullopt, {1, 2}));
    const std::string imagePath = fixture.Dir.File(image);
    fixture.Dir.Write("Korvalin.ini", "[COMMON]\nLastFile=" + imagePath + "\n[FILES]\n0=" + recent +
                                          "\n1=" + imagePath + "\n");
    MainFormModel& form = fixture.Start({"dontcheckversion"});
    // The file named in the box is read at a write under its own name.
    form.btnLoadClick();
    for (const auto& message : fixture.Host.Messages) {
        EXPECT_NE(message.Text, "Не корректный файл прошивки");
    }
    EXPECT_EQ(form.Image.ImageData, (std::vector<uint8_t>{1, 2}));
    fixture.Finish();
    const std::string text = fixture.Dir.Read("Korvalin.ini");
    EXPECT_NE(text.find("LastFile=" + imagePath + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("0=" + recent + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1=" + imagePath + "\n"), std::string::npos) << text;
}

TEST(Settings, AnImageNamedOnTheCommandLineInBytesThatAreNotUtf8IsWritten) {
    FormModelFixture fixture;
    const std::string image = "\xFF\xFE.eraw";
    fixture.Dir.Write(image, MakeContainer("ZELT-9.13", std::nullopt, {3, 4}));
    MainFormModel& form = fixture.Start({"dontcheckversion", fixture.Dir.File(image)});
    form.btnLoadClick();
    for (const auto& message : fixture.Host.Messages) {
        EXPECT_NE(message.Text, "Не корректный файл прошивки");
    }
    EXPECT_EQ(form.Image.ImageData, (std::vector<uint8_t>{3, 4}));
    fixture.Finish();
    EXPECT_EQ(ProfileFile(fixture.Dir.File("Korvalin.ini")).ReadString("COMMON", "LastFile", ""),
              fixture.Dir.File(image));
}
#endif

// A position without two numbers (a half-written "MainForm=50") is ignored whole: the platform
// places the window, and the end writes a whole position in its place.
// A write cut short by a kill leaves its temporary file; the next start removes it, but not one
// that another copy of the program may be writing now, nor anything else.
TEST(Settings, LeftoverTemporariesOfAKilledWriteAreRemovedAtStart) {
    struct Entry {
        const char* Name;
        bool Old;
        bool Removed;
    };
    const Entry entries[] = {
        {".Korvalin.ini.Ab12Cd", true, true},   {".Korvalin.ini.xyzXYZ", true, true},
        {".Korvalin.ini.Qw34Er", false, false},  // being written now, perhaps
        {".Korvalin.ini.Ab12C", true, false},    // not the atomic write's name
        {".Korvalin.ini.Ab-2Cd", true, false},  {".Korvalin.ini.Ab12Cd.bak", true, false},
        {".Other.ini.Ab12Cd", true, false},     {"Korvalin.ini.Ab12Cd", true, false},
    };
    FormModelFixture fixture;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const Entry& e : entries) {
        fixture.Dir.Write(e.Name, std::string("[COMMON]\n"));
        if (e.Old) {
            std::filesystem::last_write_time(fixture.Dir.File(e.Name), now - std::chrono::hours(1));
        }
    }
    fixture.Start();
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.Name);
        EXPECT_EQ(fixture.Dir.Exists(e.Name), !e.Removed);
    }
}

// Runs in a folder and returns to the previous one at the end.
class CurrentFolder {
  public:
    explicit CurrentFolder(const std::string& path) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~CurrentFolder() { std::filesystem::current_path(previous_); }

  private:
    std::filesystem::path previous_;
};

TEST(Settings, ACommandLineImageWinsOverLastFileAndIsSavedAsLastFile) {
    struct Case {
        const char* Name;
        bool Relative;  // named from inside its folder, in upper case
    };
    std::vector<Case> cases = {Case{"absolute path", false}};
#ifndef _WIN32
    // Windows names files without regard to case: there the name as typed is the file's.
    cases.push_back(Case{"relative, upper case", true});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FormModelFixture fixture;
        fixture.Dir.Write("image.eraw", MakeContainer("ZELT-9.13", std::nullopt, {1, 2}));
        fixture.Dir.Write("Korvalin.ini", "[COMMON]\nLastFile=" KORVALIN_TEST_IMAGES "last.eraw\n");
        const CurrentFolder inDir(fixture.Dir.Path());
        // A relative parameter is taken lower-cased.
        const std::string expected = c.Relative ? "image.eraw" : fixture.Dir.File("image.eraw");
        MainFormModel& form = fixture.Start({c.Relative ? "IMAGE.ERAW" : expected});
        EXPECT_TRUE(form.ExternFirmware);
        EXPECT_EQ(form.State().ImagePath, expected);
        EXPECT_TRUE(form.Image.ImageData.empty()) << "read only at the first write";
        fixture.Finish();
        // Stored absolute, so that a start from another folder finds the same file.
        EXPECT_EQ(Value(fixture, "COMMON", "LastFile"),
                  (std::filesystem::current_path() / expected).string());
    }
}

// Paths are stored so that they are found again from any folder: "../fw.eraw" named in a
// subfolder is the parent's fw.eraw at the next start too, and so are relative recent files.
TEST(Settings, ImagePathsAreStoredAbsolute) {
    FormModelFixture fixture;
    std::filesystem::create_directory(fixture.Dir.File("sub"));
    fixture.Dir.Write("fw.eraw", MakeContainer("ZELT-9.13", std::nullopt, {1, 2}));
    fixture.Dir.Write("Korvalin.ini", "[FILES]\n0=fw.eraw\n1=" + fixture.Dir.File("fw.eraw") +
                                          "\n2=" KORVALIN_TEST_IMAGES "other.eraw\n");
    std::filesystem::path subFolder;  // as the system names it, links resolved
    {
        const CurrentFolder inSub(fixture.Dir.File("sub"));
        subFolder = std::filesystem::current_path();
        fixture.Start({"../fw.eraw"});
        fixture.Finish();
    }
    const std::string lastFile = Value(fixture, "COMMON", "LastFile");
    EXPECT_TRUE(std::filesystem::path(lastFile).is_absolute()) << lastFile;
    EXPECT_TRUE(std::filesystem::equivalent(lastFile, fixture.Dir.File("fw.eraw"))) << lastFile;
    // The recent "fw.eraw" was relative to the folder of that run: made absolute there.
    const ProfileFile file(fixture.Dir.File("Korvalin.ini"));
    EXPECT_EQ(file.ReadString("FILES", "0", ""), (subFolder / "fw.eraw").string());
    EXPECT_EQ(file.ReadString("FILES", "1", ""), fixture.Dir.File("fw.eraw"));
    EXPECT_EQ(file.ReadString("FILES", "2", ""), KORVALIN_TEST_IMAGES "other.eraw");

    // The next start, from another folder, shows the same file and writes from it.
    const CurrentFolder elsewhere(std::filesystem::temp_directory_path().string());
    MainFormModel& form = fixture.Start({"dontcheckversion"});
    EXPECT_EQ(form.State().ImagePath, lastFile);
    form.btnLoadClick();
    EXPECT_EQ(form.Image.ImageData, (std::vector<uint8_t>{1, 2}));
}

// An image named on the command line that could not be used leaves "LastFile" as it was, unless
// the operator chose another image.
TEST(Settings, AnUnusableCommandLineImageDoesNotReplaceLastFile) {
    struct Case {
        const char* Name;
        const char* Word;
        bool ChooseAnother;
        bool Kept;
    };
    const Case cases[] = {
        {"a missing file", "imgae.eraw", false, true},
        {"a file that is no image", "bad.eraw", false, true},
        {"then the operator chooses one", "bad.eraw", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FormModelFixture fixture;
        fixture.Dir.Write("bad.eraw", std::string("not a container"));
        fixture.Dir.Write("good.eraw", MakeContainer("ZELT-9.13", std::nullopt, {1, 2}));
        fixture.Dir.Write("Korvalin.ini", "[COMMON]\nLastFile=" KORVALIN_TEST_IMAGES "last.eraw\n");
        fixture.Start({fixture.Dir.File(c.Word)});
        if (c.ChooseAnother) {
            fixture.Host.FileAnswers.push_back(fixture.Dir.File("good.eraw"));
            fixture.Model().btnFwOpenClick();
        }
        fixture.Finish();
        EXPECT_EQ(Value(fixture, "COMMON", "LastFile"),
                  c.Kept ? KORVALIN_TEST_IMAGES "last.eraw" : fixture.Dir.File("good.eraw"));
    }
}

TEST(Settings, AnUnwritableFileIsReportedOnceAndTheRestIsSkipped) {
    FormModelFixture fixture;
    // A folder where the file should be: it holds "Korvalin.ini", and nothing can write it.
    std::filesystem::create_directory(fixture.Dir.File("Korvalin.ini"));
    fixture.Start();
    fixture.Finish(WindowPlace{6, 5});
    ASSERT_EQ(fixture.Host.Messages.size(), 1U);
    EXPECT_EQ(fixture.Host.Messages[0].Text,
              "Unable to write to " + fixture.Dir.File("Korvalin.ini"));
    EXPECT_EQ(fixture.Host.Messages[0].Icon, MessageIcon::Critical);
    EXPECT_EQ(fixture.Host.Messages[0].Owner, MessageOwner::None);
}

}  // namespace
}  // namespace korvalin::test
