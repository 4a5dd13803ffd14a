// Tests of reading the command line against a fake set of existing files.
#include "form/command_line.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace korvalin {
namespace {

// Feeds parameter lists to ReadCommandLine and compares the switches and image paths it returns.
// Read supplies this set in place of the file system, and SwitchesOn turns the flags into one text
// so that a whole result fits in a table row. Two entries are traps: "autowrite" exists as a file
// but must stay a switch word, and "dir.eraw/file" has the extension only in its directory.
// LowerCaseText, which folds the case of names, is tested by itself at the end.
const std::set<std::string> kExistingFiles{
    "img.eraw",      "/abs/path/Img.eraw", "fw.raw",      "a.eraw",    "b.eraw",
    "dir.eraw/file", "/data/NEW.ERAW",     "старый.eraw", "autowrite",
};

CommandLineSwitches Read(const std::vector<std::string>& parameters) {
    return ReadCommandLine(parameters,
                           [](const std::string& path) { return kExistingFiles.count(path) != 0; });
}

// The switches that are on, by field name, in declaration order.
std::string SwitchesOn(const CommandLineSwitches& switches) {
    // The fixed order makes the text independent of the order in which the parameters were given.
    const std::pair<bool, const char*> fields[] = {
        {switches.NoMessages, "NoMessages"},
        {switches.AutoWrite, "AutoWrite"},
        {switches.ExternFirmware, "ExternFirmware"},
        {switches.DontCheckVersion, "DontCheckVersion"},
        {switches.Simulate, "Simulate"},
    };
    std::string on;
    for (const auto& [set, name] : fields) {
        if (set) {
            // A space goes before each name but the first, so no switches give an empty text.
            on += on.empty() ? name : std::string(" ") + name;
        }
    }
    return on;
}

struct Expected {
    std::string on;  // as SwitchesOn gives it
    std::string imagePath;
    // Has a default so that rows without a missing file can leave it out.
    std::string missingImagePath = {};
};

struct Case {
    const char* name;
    std::vector<std::string> parameters;
    Expected expected;
};

TEST(ReadCommandLine, SwitchWordsAndImagePath) {
    // One leading "/" or "-" is dropped from a word and case is ignored, so "-AUTOWRITE" matches
    // while "--autowrite" doesn't. A parameter ending in .eraw is tried as given first, then
    // without its prefix and in lower case. A file that exists sets ExternFirmware as well, and
    // the last existing one wins; a missing one is only named and leaves an earlier ImagePath in
    // place.
    const Case cases[] = {
        {"no parameters", {}, {"", ""}},
        {"autowrite", {"autowrite"}, {"AutoWrite", ""}},
        {"slash autowrite", {"/autowrite"}, {"AutoWrite", ""}},
        {"dash upper case", {"-AUTOWRITE"}, {"AutoWrite", ""}},
        {"two dashes", {"--autowrite"}, {"", ""}},
        {"with a value", {"/autowrite:1"}, {"", ""}},
        {"split word", {"auto", "write"}, {"", ""}},
        {"lone slash", {"/"}, {"", ""}},
        {"mixed case", {"/NoMessages"}, {"NoMessages", ""}},
        {"externfirmware", {"externfirmware"}, {"ExternFirmware", ""}},
        {"dontcheckversion", {"dontcheckversion"}, {"DontCheckVersion", ""}},
        {"simulate", {"-Simulate"}, {"Simulate", ""}},
        {"combined and repeated",
         {"autowrite", "nomessages", "/autowrite", "-DontCheckVersion", "simulate", "nomessages",
          "externfirmware"},
         {"NoMessages AutoWrite ExternFirmware DontCheckVersion Simulate", ""}},
        {"empty parameter skipped", {"", "autowrite"}, {"AutoWrite", ""}},
        {"existing .raw ignored", {"fw.raw"}, {"", ""}},
        {"missing .eraw named, not a switch", {"missing.eraw"}, {"", "", "missing.eraw"}},
        {"misspelt upper-case .ERAW named as given",
         {"autowrite", "-/path/IMGAE.ERAW"},
         {"AutoWrite", "", "-/path/IMGAE.ERAW"}},
        {"a later existing file replaces a missing one",
         {"missing.eraw", "a.eraw"},
         {"ExternFirmware", "a.eraw", ""}},
        {"existing .eraw", {"img.eraw"}, {"ExternFirmware", "img.eraw"}},
        {"later file wins", {"a.eraw", "b.eraw"}, {"ExternFirmware", "b.eraw"}},
        {"missing later file keeps the earlier, and is named",
         {"a.eraw", "missing.eraw"},
         {"ExternFirmware", "a.eraw", "missing.eraw"}},
        {"absolute path taken as given",
         {"/abs/path/Img.eraw"},
         {"ExternFirmware", "/abs/path/Img.eraw"}},
        {"upper-case extension as given", {"/data/NEW.ERAW"}, {"ExternFirmware", "/data/NEW.ERAW"}},
        {"dash removed before the file test", {"-img.eraw"}, {"ExternFirmware", "img.eraw"}},
        {"slash removed when the absolute path is missing",
         {"/img.eraw"},
         {"ExternFirmware", "img.eraw"}},
        {"lower-cased when the given case is missing",
         {"IMG.ERAW"},
         {"ExternFirmware", "img.eraw"}},
        {"Cyrillic name lower-cased", {"СТАРЫЙ.ERAW"}, {"ExternFirmware", "старый.eraw"}},
        {"extension of the last element only", {"dir.eraw/file"}, {"", ""}},
        {"a file without the image extension stays a word", {"autowrite"}, {"AutoWrite", ""}},
        {"file and switches together",
         {"nomessages", "img.eraw", "autowrite"},
         {"NoMessages AutoWrite ExternFirmware", "img.eraw"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLineSwitches actual = Read(c.parameters);
        EXPECT_EQ(SwitchesOn(actual), c.expected.on);
        EXPECT_EQ(actual.ImagePath, c.expected.imagePath);
        EXPECT_EQ(actual.MissingImagePath, c.expected.missingImagePath);
    }
}

TEST(ReadCommandLine, ProbesOnlyParametersWithTheImageExtension) {
    std::vector<std::string> probed;
    // The fake finds nothing, so each candidate path is tried to the end and recorded.
    ReadCommandLine({"autowrite", "fw.raw", "-X.ERAW"}, [&probed](const std::string& path) {
        probed.push_back(path);
        return false;
    });
    // "-X.ERAW" is tried twice: as given, then with the dash removed and the case lowered
    // together. The other two parameters never reach the file test.
    EXPECT_EQ(probed, (std::vector<std::string>{"-X.ERAW", "x.eraw"}));
}

TEST(LowerCaseText, LowersAsciiAndCyrillicCapitalsOnly) {
    // The texts are UTF-8, so lowering a Cyrillic letter can change its lead byte too: "Р" is D0
    // A0 and "р" is D1 80. A lone D0 at the end is kept, and a D0 before "A" doesn't swallow it:
    // the "A" still becomes "a". Capitals outside ASCII and Cyrillic, such as "Ä", stay as they
    // are. The literals are split because "\xD0A" would be read as one hex escape.
    const struct {
        std::string text;
        std::string lowered;
    } cases[] = {
        {"AutoWrite-1.ERAW", "autowrite-1.eraw"},
        {"ПРИВЕТ, Ёж", "привет, ёж"},
        {"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", "абвгдежзийклмнопрстуфхцчшщъыьэюя"},
        {"ЂЃЄЅІЇЈЉЊЋЌЍЎЏЀ", "ђѓєѕіїјљњћќѝўџѐ"},
        {"уже строчные", "уже строчные"},
        {"\xD0", "\xD0"},
        {"\xD0"
         "A",
         "\xD0"
         "a"},
        {"ÄÖ", "ÄÖ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LowerCaseText(c.text), c.lowered);
    }
}

}  // namespace
}  // namespace korvalin
