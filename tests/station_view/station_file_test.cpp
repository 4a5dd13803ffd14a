// The station file: its slots' order, its keys, what is refused, and where it is looked for.
#include "station_view/station_file.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "central/central_config.h"
#include "tests/support/scratch_dir.h"
#include "text/language.h"

namespace korvalin {
namespace {

// Checks how a station file becomes a StationConfig, and how the file itself is found.
// ParseStationFile works on text, with a path for its messages, a host name as the default station
// name and a check for the central string; LoadStationFile is tried on a real folder. Either way
// the result holds a Config or an Error. ChooseStationFilePath picks a path from a place filled by
// hand, while ProbeStationFilePlace takes part of that place from environment variables, which the
// last test sets and clears.
constexpr const char* kPath = "/etc/k/korvalin-station.ini";

// Joins each port and label in the order of Slots, so one comparison covers the pairs, their
// number and their order.
std::vector<std::string> Ports(const StationConfig& config) {
    std::vector<std::string> ports;
    for (const SlotName& slot : config.Slots) {
        ports.push_back(slot.Port + "=" + slot.Label);
    }
    return ports;
}

TEST(StationFile, ReadsTheKeysAndTheSlotsInTheFilesOrder) {
    // Mixes what files edited by hand contain: a UTF-8 byte order mark before the first comment,
    // both comment signs, a blank line, an equals sign with and without spaces, and both kinds of
    // line ending. A carriage return left on a line would spoil the section name or the label A1.
    const std::string text =
        "\xEF\xBB\xBF; bench 3\n"
        "[station]\n"
        "name = Bench 3\n"
        "Operator = Ivanova\n"
        "lot=2026-118\n"
        "central = service=korvalin\n"
        "\n"
        "[slots]\r\n"
        "1-1.4 = A1\r\n"
        "1-1.2 = A2\n"
        "# the far fixture\n"
        "1-1.10 = B1\n";
    const StationFileResult result = ParseStationFile(text, kPath, "host", CheckCentralConnection);
    ASSERT_TRUE(result.Config.has_value()) << result.Error;
    EXPECT_EQ(result.Config->Name, "Bench 3");
    EXPECT_EQ(result.Config->Operator, "Ivanova");
    EXPECT_EQ(result.Config->Lot, "2026-118");
    // The value has an equals sign of its own, so a line must be split at the first one only.
    EXPECT_EQ(result.Config->Central, "service=korvalin");
    // The ports are in neither numeric nor alphabetical order, so a parser that sorted them would
    // fail here.
    EXPECT_EQ(Ports(*result.Config),
              (std::vector<std::string>{"1-1.4=A1", "1-1.2=A2", "1-1.10=B1"}));
}

// The documented example of the station file, the ```ini block under the "## The station file"
// heading of the station's page; empty when the page has none.
std::string DocumentedExample() {
    std::ifstream page(KORVALIN_STATION_DOC);
    std::string line;
    bool inSection = false;
    bool inBlock = false;
    std::ostringstream block;
    while (std::getline(page, line)) {
        // This is tried before the fences, so a heading of any depth ends the section. A line in
        // the block that begins with # is also taken here: it is left out of the result, but the
        // lines after it are still collected, because inBlock stays set.
        if (line.starts_with("#")) {
            inSection = line == "## The station file";
        } else if (inSection && line == "```ini") {
            inBlock = true;
        } else if (inBlock && line == "```") {
            // Stops at the first closing fence, so later blocks of the page are not added.
            break;
        } else if (inBlock) {
            block << line << '\n';
        }
    }
    return block.str();
}

TEST(StationFile, ReadsTheDocumentedExampleAsItIsWritten) {
    const std::string example = DocumentedExample();
    // A missing page or a renamed heading gives an empty example. Stopping here names the page,
    // instead of failing below on values that seem unrelated.
    ASSERT_NE(example.find("[station]"), std::string::npos)
        << "no example in " KORVALIN_STATION_DOC;
    const StationFileResult result =
        ParseStationFile(example, "station.md", "host", CheckCentralConnection);
    ASSERT_TRUE(result.Config.has_value()) << result.Error;
    // These values repeat the page's example, so a change to the example there needs the same
    // change here.
    EXPECT_EQ(result.Config->Name, "Bench 3");
    EXPECT_EQ(result.Config->Operator, "Ivanova");
    EXPECT_EQ(result.Config->Lot, "2026-118");
    EXPECT_EQ(result.Config->Central, "service=korvalin");
    EXPECT_EQ(Ports(*result.Config),
              (std::vector<std::string>{"1-1.4=A1", "1-1.3=A2", "1-1.2=B1", "1-1.1=B2"}));
}

// A ';' that begins a value or follows a space or a tab starts a comment; one inside a word
// belongs to the value.
TEST(StationFile, DropsTheCommentAfterAValue) {
    struct Case {
        const char* Line;
        const char* Lot;
    };
    // The first ; that qualifies ends the value: "L 7 ; two ; comments" gives "L 7", with its
    // inner space kept and the space before the ; dropped. In "L;7" and "L-7;" the sign follows a
    // letter or a digit, so it stays.
    const Case cases[] = {
        {"lot = L-7 ; the comment", "L-7"},
        {"lot = L-7\t; after a tab", "L-7"},
        {"lot = L 7 ; two ; comments", "L 7"},
        {"lot = ; the default", ""},
        {"lot =; the default", ""},
        {"lot = L;7", "L;7"},
        {"lot = L-7;", "L-7;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        const StationFileResult result = ParseStationFile(
            std::string("[station]\n") + c.Line + "\n", kPath, "host", CheckCentralConnection);
        ASSERT_TRUE(result.Config.has_value()) << result.Error;
        EXPECT_EQ(result.Config->Lot, c.Lot);
    }
    // A slot's name that is only a comment is an empty name, refused as one.
    EXPECT_FALSE(ParseStationFile("[slots]\n1-1.4 = ; A1\n", kPath, "host", CheckCentralConnection)
                     .Config.has_value());
}

// The name falls back to the host name that the caller passes. Central is left absent, not empty,
// so that "no central database named" can be told from a value. The port bench-2 shows that a port
// need not look like 1-1.4.
TEST(StationFile, GivesTheDefaultsForWhatItLeavesOut) {
    const StationFileResult result =
        ParseStationFile("[slots]\nbench-2 = Left\n", kPath, "host7", CheckCentralConnection);
    ASSERT_TRUE(result.Config.has_value()) << result.Error;
    EXPECT_EQ(result.Config->Name, "host7");
    EXPECT_EQ(result.Config->Operator, "");
    EXPECT_FALSE(result.Config->Central.has_value());
    EXPECT_EQ(Ports(*result.Config), (std::vector<std::string>{"bench-2=Left"}));
}

TEST(StationFile, RefusesAMalformedFileWithAClearMessage) {
    struct Case {
        const char* Name;
        const char* Text;
        // Only the beginning of the message, for starts_with. The two central rows stop after the
        // key, because the rest of the text is the check's own reason.
        const char* Error;
    };
    const Case cases[] = {
        {"a line that is no entry", "[slots]\n1-1.4 = A1\nA2\n",
         "Файл станции /etc/k/korvalin-station.ini, строка 3: ожидается [раздел] или ключ = "
         "значение"},
        {"a key without a name", "[station]\n= x\n",
         "Файл станции /etc/k/korvalin-station.ini, строка 2: ожидается [раздел] или ключ = "
         "значение"},
        {"an unclosed section", "[slots\n",
         "Файл станции /etc/k/korvalin-station.ini, строка 1: ожидается [раздел] или ключ = "
         "значение"},
        {"an unknown section", "[slot]\n1-1.4 = A1\n",
         "Файл станции /etc/k/korvalin-station.ini: неизвестный раздел [slot]"},
        {"an unknown key", "[station]\nnmae = x\n",
         "Файл станции /etc/k/korvalin-station.ini: неизвестный ключ nmae в разделе [station]"},
        {"a port named twice", "[slots]\n1-1.4 = A1\n1-1.4 = A2\n",
         "Файл станции /etc/k/korvalin-station.ini: ключ 1-1.4 в разделе [slots] задан дважды"},
        {"a name given twice", "[station]\nname = a\nname = b\n",
         "Файл станции /etc/k/korvalin-station.ini: ключ name в разделе [station] задан дважды"},
        {"one label for two ports", "[slots]\n1-1.4 = A1\n1-1.2 = A1\n",
         "Файл станции /etc/k/korvalin-station.ini: имя места A1 дано двум портам"},
        {"an empty label", "[slots]\n1-1.4 =\n",
         "Файл станции /etc/k/korvalin-station.ini: у порта 1-1.4 пустое имя"},
        {"a password in the central string",
         "[station]\ncentral = host=db user=k password=secret\n",
         "Файл станции /etc/k/korvalin-station.ini, ключ central: "},
        {"a central string libpq cannot read", "[station]\ncentral = host='db\n",
         "Файл станции /etc/k/korvalin-station.ini, ключ central: "},
    };
    // The expected messages are Russian, so this must be in force before the first parse.
    const ScopedOperatorLanguage russian(Language::Russian);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const StationFileResult result =
            ParseStationFile(c.Text, kPath, "host", CheckCentralConnection);
        EXPECT_FALSE(result.Config.has_value());
        EXPECT_TRUE(result.Error.starts_with(c.Error)) << result.Error;
        // Matters for the row with a password: the message may say what is wrong with the central
        // string but must not repeat the password in it.
        EXPECT_EQ(result.Error.find("secret"), std::string::npos);
    }
}

// A build without the central history checks nothing: the key is kept and never used.
TEST(StationFile, WithoutACheckTheCentralStringIsKeptUnchecked) {
    // The same unclosed quote is refused above when CheckCentralConnection is passed, so the check
    // decides this and not the parser.
    const StationFileResult result =
        ParseStationFile("[station]\ncentral = host='db\n", kPath, "host", CentralStringCheck());
    ASSERT_TRUE(result.Config.has_value()) << result.Error;
    EXPECT_EQ(result.Config->Central, "host='db");
}

TEST(StationFile, AMissingFileGivesTheDefaultsUnlessItWasNamed) {
    const test::ScratchDir dir;
    const std::string missing = dir.File("none.ini");
    // The second argument tells whether somebody named this file. With false, a missing file is an
    // ordinary station without one, and the defaults apply; with true, further down, the same path
    // is an error, so a mistyped name does not quietly start a station without its slots.
    const StationFileResult defaults =
        LoadStationFile(missing, false, "host", CheckCentralConnection);
    ASSERT_TRUE(defaults.Config.has_value()) << defaults.Error;
    EXPECT_EQ(defaults.Config->Name, "host");
    EXPECT_TRUE(defaults.Config->Slots.empty());

    const StationFileResult named = LoadStationFile(missing, true, "host", CheckCentralConnection);
    EXPECT_FALSE(named.Config.has_value());
    // The message must contain the path, so that the operator sees which name was wrong.
    EXPECT_NE(named.Error.find(missing), std::string::npos) << named.Error;

    // A folder in its place is refused, never read.
    const StationFileResult folder =
        LoadStationFile(dir.File(""), false, "host", CheckCentralConnection);
    EXPECT_FALSE(folder.Config.has_value());

    const std::string file = dir.WriteText("station.ini", "[slots]\n2-1 = Z\n1-1 = Y\n");
    const StationFileResult read = LoadStationFile(file, true, "host", CheckCentralConnection);
    ASSERT_TRUE(read.Config.has_value()) << read.Error;
    EXPECT_EQ(Ports(*read.Config), (std::vector<std::string>{"2-1=Z", "1-1=Y"}));
}

TEST(StationFile, IsLookedForInTheOverrideBesideTheProgramThenTheConfigFolder) {
    struct Case {
        const char* Override;
        bool Beside;
        const char* XdgConfig;
        const char* Home;
        const char* Expected;
    };
    // Each source gives way to the one before it: the override, a file beside the program,
    // XDG_CONFIG_HOME, then .config in the home folder. A relative XDG path is passed over, as the
    // XDG convention asks. With nothing left, the path beside the program is returned although no
    // file is there, so the caller always has a path to try or to show.
    const Case cases[] = {
        {"/srv/s.ini", true, "/x", "/home/u", "/srv/s.ini"},
        {"", true, "/x", "/home/u", "/opt/k/korvalin-station.ini"},
        {"", false, "/x", "/home/u", "/x/korvalin/korvalin-station.ini"},
        {"", false, "relative", "/home/u", "/home/u/.config/korvalin/korvalin-station.ini"},
        {"", false, "", "", "/opt/k/korvalin-station.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        // Filling the place by hand keeps the choice independent of the files and variables of the
        // machine that runs the test.
        const StationFilePlace place{c.Override, "/opt/k/", c.Beside, c.XdgConfig, c.Home};
        EXPECT_EQ(ChooseStationFilePath(place), c.Expected);
    }
}

// KORVALIN_STATION is the station's name for every program; the file has a variable of its own,
// and the command line's file wins over it.
TEST(StationFile, IsNamedByItsOwnVariableOrTheCommandLineNeverByTheStationsName) {
    struct Case {
        const char* StationName;   // KORVALIN_STATION; nullptr: unset
        const char* FileVariable;  // KORVALIN_STATION_FILE; nullptr: unset
        const char* Named;         // --station-file
        const char* Override;
    };
    // An empty file variable gives the same result as an unset one: no override. In the third row
    // both sources name a file, and the command line's /etc/k/t.ini is taken.
    const Case cases[] = {
        {"Bench 3", nullptr, "", ""},
        {"Bench 3", "/srv/s.ini", "", "/srv/s.ini"},
        {nullptr, "/srv/s.ini", "/etc/k/t.ini", "/etc/k/t.ini"},
        {nullptr, "", "", ""},
    };
    for (const Case& c : cases) {
        // Null stands for an unset variable and cannot be made into a std::string, so the trace
        // shows a dash for it.
        SCOPED_TRACE(std::string(c.StationName ? c.StationName : "-") + " " +
                     (c.FileVariable ? c.FileVariable : "-") + " " + c.Named);
        for (const auto& [name, value] : {std::pair{"KORVALIN_STATION", c.StationName},
                                          std::pair{"KORVALIN_STATION_FILE", c.FileVariable}}) {
            // Both variables are set or removed for each row; otherwise a row would inherit a
            // value from the row before or from the shell that started the test.
            if (value == nullptr) {
                ::unsetenv(name);
            } else {
                ::setenv(name, value, 1);
            }
        }
        // Only Override is compared, the one field that these rows are meant to decide.
        EXPECT_EQ(ProbeStationFilePlace("/opt/k/", c.Named).Override, c.Override);
    }
    ::unsetenv("KORVALIN_STATION");
    ::unsetenv("KORVALIN_STATION_FILE");
}

}  // namespace
}  // namespace korvalin
