// korvalin-image as a user runs it: exit codes, reasons, JSON keys, pack refusals, round trips.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "image/checksum.h"
#include "image/container.h"
#include "image/container_builder.h"
#include "tests/image/container_samples.h"
#include "tests/tools/tool_runner.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::Container;
using test::RunTool;
using test::SamplePayload;
using test::ToolRun;

// Runs the built tool as a separate process and judges it by exit code, output and the files it
// leaves behind. The fixture gives each test its own scratch folder, where input files are
// written, the tool is run and results are read back. JSON output goes through ParseInfoJson,
// which holds it to the key list below, and the tests then compare single values. Expected
// containers are built in this process with the image library, so packed files can be compared
// byte for byte. Exit code 0 means success, 1 a refused image or pack request, and 2 a command
// that could not be carried out as given.
const std::vector<std::string> kJsonKeys = {
    "valid",    "reason", "label",        "version",      "family",   "number",         "suffix",
    "has_date", "date",   "total_length", "payload_size", "checksum", "checksum_covers"};

using JsonMap = std::map<std::string, nlohmann::ordered_json>;

// The JSON object printed by `info --json`: one line, checked for exactly the expected keys in
// order, each value null or a scalar.
JsonMap ParseInfoJson(const std::string& out) {
    // The first newline must also be the last character. Empty output slips through here, since
    // both sides are then npos, and is caught by the object check below.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "not one line: " << out;
    // With exceptions turned off, bad JSON gives a discarded value that is not an object. The
    // ordered type keeps the keys as printed, which the order check needs.
    const nlohmann::ordered_json object = nlohmann::ordered_json::parse(out, nullptr, false);
    EXPECT_TRUE(object.is_object()) << "not a JSON object: " << out;
    // A function that returns a value cannot use ASSERT, so the failure is recorded above and an
    // empty map returned. Lookups in it then give null.
    if (!object.is_object()) {
        return {};
    }
    std::vector<std::string> keys;
    JsonMap map;
    for (const auto& [key, value] : object.items()) {
        EXPECT_FALSE(value.is_structured()) << key;
        keys.push_back(key);
        map[key] = value;
    }
    // Compares names, order and number of keys at once. Callers look keys up with operator[],
    // which makes a null for an absent key, so only this check tells a missing key from one
    // printed as null.
    EXPECT_EQ(keys, kJsonKeys);
    return map;
}

// Writes a checksum the way the tool's reasons do, with four upper-case digits: 1 gives 0x0001.
// The longest result is six characters and the terminator, which fits in the buffer.
std::string Hex16(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

// Owns one scratch folder per test. Its "run" subfolder takes the tool's captured output, so
// Files() can show exactly what the tool itself left next to the inputs.
class ImageToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "image_tool_XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and
        // dir_ can be set only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directory(dir_ / "run");
    }
    // remove_all deletes a symbolic link itself, not what it points to, so tests may leave links
    // here.
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // The temporary stream is destroyed at the end of its statement, so the bytes are flushed and
    // the file closed before the path is handed to the tool. A file of the same name is replaced,
    // which lets loops reuse one name.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }

    // A file that cannot be opened reads as an empty vector, so a missing output fails a
    // comparison with non-empty bytes instead of stopping the test.
    std::vector<uint8_t> Read(const std::string& name) const {
        std::ifstream file(Path(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file),
                                    std::istreambuf_iterator<char>());
    }

    // The files in the scratch folder, apart from the runner's.
    std::set<std::string> Files() const {
        // Lists only the top level, and a link under its own name. Comparing the whole set also
        // exposes temporary or partial files left by a failed run.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename() != "run") {
                names.insert(entry.path().filename().string());
            }
        }
        return names;
    }

    ToolRun Run(const std::vector<std::string>& args) const { return RunTool(args, dir_ / "run"); }

    fs::path dir_;
};

TEST_F(ImageToolTest, DescribesTheDemoImage) {
    const ToolRun json = Run({"info", "--json", KORVALIN_DEMO_IMAGE});
    EXPECT_EQ(json.ExitCode, 0) << json.Err;
    EXPECT_EQ(json.Err, "");
    JsonMap map = ParseInfoJson(json.Out);

    // The expected checksum is taken from the image itself through the library. Only the number
    // leaves the lambda, because the bytes that the view was read from end with it.
    const uint16_t storedChecksum = [] {
        std::ifstream file(KORVALIN_DEMO_IMAGE, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
        return ReadContainer(bytes).View.StoredChecksum;
    }();
    const std::map<std::string, std::string> strings = {
        {"reason", ""},     {"label", "TAVI-2.19"}, {"version", "TAVI-2.19"},
        {"family", "TAVI"}, {"suffix", ""},         {"date", "09.10.2012 18:02:35"}};
    for (const auto& [key, text] : strings) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(map[key].is_string());
        EXPECT_EQ(map[key].get<std::string>(), text);
    }
    // The lengths differ by 38: 8 fixed bytes, 9 of version text, 2 of date length and 19 of date
    // text. The covered 42594 bytes equal 239202 less three times 65536, the total length's low 16
    // bits.
    const std::map<std::string, int64_t> numbers = {{"number", 219},
                                                    {"total_length", 239202},
                                                    {"payload_size", 239164},
                                                    {"checksum", storedChecksum},
                                                    {"checksum_covers", 42594}};
    for (const auto& [key, number] : numbers) {
        SCOPED_TRACE(key);
        // The parser marks a non-negative integer as unsigned, so this refuses a number printed as
        // a string, with a fraction or with a minus sign.
        EXPECT_TRUE(map[key].is_number_unsigned());
        EXPECT_EQ(map[key].get<int64_t>(), number);
    }
    EXPECT_EQ(map["valid"], true);
    EXPECT_EQ(map["has_date"], true);

    const ToolRun plain = Run({"info", KORVALIN_DEMO_IMAGE});
    EXPECT_EQ(plain.ExitCode, 0);
    EXPECT_NE(plain.Out.find(": valid firmware image\n"), std::string::npos) << plain.Out;
    EXPECT_NE(plain.Out.find("TAVI-2.19"), std::string::npos);
    EXPECT_NE(plain.Out.find("over the first 42594 bytes"), std::string::npos);
}

// One broken file and the reason expected word for word in both output forms. A key left out of
// `known` must be null, so a case also fixes how much the tool may claim about a file it rejects.
struct MalformedCase {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string reason;
    std::set<std::string> known;  // keys besides valid and reason that are not null
};

// Makes the checksum match again after a field was altered. Otherwise the mismatch could be
// reported in place of the fault that the case is about.
std::vector<uint8_t> Resealed(std::vector<uint8_t> bytes) {
    SealContainer(bytes);
    return bytes;
}

// The cases run in the order in which reading gets further: nothing known, then the length, then
// the checksum, and last nearly all keys. Each breaks one rule, mostly by a single byte, to test
// the exact limit.
std::vector<MalformedCase> MalformedCases() {
    const std::set<std::string> lengthKnown = {"has_date", "total_length"};
    const std::set<std::string> checksumKnown = {"has_date", "total_length", "checksum",
                                                 "checksum_covers"};
    std::vector<MalformedCase> cases;

    cases.push_back({"too short",
                     {5, 0, 0, 0, 0},
                     "the file is 5 bytes long, shorter than the 8-byte fixed header",
                     {}});

    // The header takes 8 + 9 + 2 + 1 = 20 bytes and the payload 10, so the length field says 30
    // while the added byte makes the file 31.
    auto longer = Container("ZELT-9.13", "d", 10);
    longer.push_back(0);
    cases.push_back({"one byte longer", longer,
                     "the length field (30) differs from the file size (31)", lengthKnown});

    // The first four bytes, "hell", read as a little-endian number are 0x6C6C6568, or 1819043176.
    // The text has 28 bytes.
    const std::string text = "hello, this is not an image\n";
    cases.push_back({"text file", std::vector<uint8_t>(text.begin(), text.end()),
                     "the length field (1819043176) differs from the file size (28)", lengthKnown});

    // Flipping the lowest bit of the low byte changes the stored value to good ^ 1. The computed
    // value is still expected to be `good`, so the stored field must not influence its own
    // checksum.
    auto badSum = Container("ZELT-9.13", std::nullopt, 10);
    const uint16_t good = static_cast<uint16_t>(badSum[4] | (badSum[5] << 8));
    badSum[4] ^= 0x01;
    cases.push_back({"checksum", badSum,
                     "the stored checksum (" + Hex16(static_cast<uint16_t>(good ^ 1)) +
                         ") differs from the computed one (" + Hex16(good) +
                         ") over the first 27 bytes",
                     checksumKnown});

    // The file has 8 + 9 + 4 = 21 bytes. A version text of 14 bytes from offset 8 would end at 22,
    // one byte too far.
    auto versionPast = Container("ZELT-9.13", std::nullopt, 4);
    test::SetU16(versionPast, 6, 14);
    cases.push_back({"version past the end", Resealed(versionPast),
                     "the version text (14 bytes from offset 8) reaches past the end of the file "
                     "(21 bytes)",
                     checksumKnown});

    // The flag announces a date in a container built without one, while the length stays the true
    // 18. The two-byte date length would start at offset 17, where just one byte is left.
    auto dateFieldPast = Container("ZELT-9.13", std::nullopt, 1);
    test::SetLengthWord(dateFieldPast, 18 | kHasDateFlag);
    cases.push_back({"date length past the end", Resealed(dateFieldPast),
                     "the date length field at offset 17 lies past the end of the file (18 bytes)",
                     checksumKnown});

    // The file has 22 bytes, and a date of 4 bytes from offset 19 would end at 23.
    auto datePast = Container("ZELT-9.13", "d", 2);
    test::SetU16(datePast, 17, 4);
    cases.push_back({"date past the end", Resealed(datePast),
                     "the date text (4 bytes from offset 19) reaches past the end of the file (22 "
                     "bytes)",
                     checksumKnown});

    // The layout and checksum are sound here, so the label, date and sizes are known. Only the
    // keys taken from a parsed label, which are version, family, number and suffix, stay null.
    cases.push_back({"bad label",
                     Container("ZELT-9", "d", 10),
                     "the version text \"ZELT-9\" is not a label of the form FAMILY-MAJOR.MINOR",
                     {"label", "has_date", "date", "total_length", "payload_size", "checksum",
                      "checksum_covers"}});
    return cases;
}

TEST_F(ImageToolTest, ExplainsEachKindOfMalformedFile) {
    for (const MalformedCase& c : MalformedCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("bad.eraw", c.bytes);

        const ToolRun json = Run({"info", "--json", path});
        EXPECT_EQ(json.ExitCode, 1) << json.Err;
        JsonMap map = ParseInfoJson(json.Out);
        EXPECT_TRUE(map["valid"].is_boolean());
        EXPECT_EQ(map["valid"], false);
        EXPECT_EQ(map["reason"].get<std::string>(), c.reason);
        for (const std::string& key : kJsonKeys) {
            if (key != "valid" && key != "reason") {
                // Comparing the two truth values checks both directions: a known key must have a
                // value, and any other must be null.
                EXPECT_EQ(!map[key].is_null(), c.known.count(key) == 1) << key;
            }
        }

        const ToolRun plain = Run({"info", path});
        EXPECT_EQ(plain.ExitCode, 1);
        // The newline after the reason makes sure that nothing follows it on the line.
        EXPECT_NE(plain.Out.find("not a valid firmware image: " + c.reason + "\n"),
                  std::string::npos)
            << plain.Out;
    }
}

TEST_F(ImageToolTest, JudgesAFileLongerThanAnyContainerBySize) {
    const fs::path big = dir_ / "big.eraw";  // sparse: address space only
    std::ofstream(big).close();
    // 2147483648 bytes, one more than the longest container. The shift is done in uintmax_t
    // because the result does not fit a 32-bit int.
    fs::resize_file(big, uintmax_t{1} << 31);
    const ToolRun run = Run({"info", "--json", big.string()});
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    JsonMap map = ParseInfoJson(run.Out);
    EXPECT_EQ(map["reason"].get<std::string>(),
              "the file is 2147483648 bytes long, more than the longest possible container "
              "(2147483647 bytes)");
    EXPECT_TRUE(map["total_length"].is_null());
}

// Covers wrong arguments as well as inputs and outputs that cannot be opened, such as a missing
// file or a folder. These give 2, so a script can tell them from a file that was read and found
// invalid, which gives 1.
TEST_F(ImageToolTest, UsageErrorsExitWithTwo) {
    const std::string payload = Write("payload.bin", {1, 2, 3});
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"info"},
        {"info", payload, payload},
        {"info", "--xml", payload},
        {"info", "--json", Path("missing.eraw")},
        {"info", dir_.string()},
        {"pack", payload, "-o", Path("out.eraw")},
        {"pack", "--label", "ZELT-9.13", payload},
        {"pack", "--label", "ZELT-9.13", "-o", Path("out.eraw")},
        {"pack", "--label"},
        {"pack", "--label", "ZELT-9.13", "--label", "ZELT-9.14", payload, "-o", Path("out.eraw")},
        {"pack", "--label", "ZELT-9.13", Path("missing.bin"), "-o", Path("out.eraw")},
        {"pack", "--label", "ZELT-9.13", payload, "-o", Path("no/such/dir/out.eraw")},
        {"pack", "--label", "ZELT-9.13", payload, "-o", dir_.string()},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const std::string& arg : args) {
            joined += arg + " ";
        }
        SCOPED_TRACE(joined);
        const ToolRun run = Run(args);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Out, "");
        // Searching backwards from position 0 can match only at the start, so this means "begins
        // with".
        EXPECT_EQ(run.Err.rfind("korvalin-image: ", 0), 0u) << run.Err;
    }
    EXPECT_EQ(Files(), std::set<std::string>{"payload.bin"});
}

// No option takes the option after it as its value ("--date -o" would store the date "-o" and
// "-o --date" write a file named "--date"); an unknown command is named with the known ones.
TEST_F(ImageToolTest, NoOptionTakesTheNextOptionAsItsValue) {
    const std::string payload = Write("payload.bin", {1, 2, 3});
    const std::string out = Path("out.eraw");
    struct Case {
        std::vector<std::string> Args;
        std::string Says;
    };
    // Apart from the misplaced option, the pack rows are meant to look complete. In the second,
    // taking "-o" as the date would leave a valid command that writes out.eraw, which the file
    // list at the end would show.
    const Case cases[] = {
        {{"pack", "--label", "-o", payload, "--output", out}, "'-o' is an option"},
        {{"pack", "--date", "-o", "--label", "ZELT-9.13", payload, "--output", out},
         "'-o' is an option"},
        {{"pack", "--label", "ZELT-9.13", payload, "-o", "--date"}, "'--date' is an option"},
        {{"pack", "--label", "ZELT-9.13", payload, "--output", "--help"}, "'--help' is an option"},
        {{"bind", "-o", "--remove", payload}, "'--remove' is an option"},
        {{"bind", payload, payload, "--output", "-h"}, "'-h' is an option"},
        {{"frobnicate"},
         "'frobnicate' is not a known command; the known ones are: info, pack, bind"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& arg : c.Args) {
            joined += arg + " ";
        }
        SCOPED_TRACE(joined);
        const ToolRun run = Run(c.Args);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    }
    EXPECT_EQ(Files(), std::set<std::string>{"payload.bin"});
}

TEST_F(ImageToolTest, HelpGoesToStandardOutput) {
    // In the last row help wins even though the label is malformed and both payload and output are
    // missing.
    const std::vector<std::vector<std::string>> cases = {
        {"--help"}, {"info", "--help"}, {"pack", "-h"}, {"pack", "--label", "x", "--help"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        const ToolRun run = Run(args);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Out.rfind("usage: korvalin-image", 0), 0u) << run.Out;
        EXPECT_EQ(run.Err, "");
    }
}

TEST_F(ImageToolTest, PackRefusesWhatTheFormatOrTheLoaderCannotTake) {
    const std::string payload = Write("payload.bin", {1, 2, 3});
    // An output already exists, so each refusal must also leave its old content untouched.
    const std::string out = Write("out.eraw", {'o', 'l', 'd'});

    // Address space only: a sparse payload one byte too long for a 17-byte header.
    const fs::path big = dir_ / "big.bin";
    std::ofstream(big).close();
    // The size is 2147483647 - 17 + 1 = 2147483631. With the header of 8 fixed bytes and the
    // 9-byte label, the container would reach 2147483648.
    fs::resize_file(big, 0x7FFFFFFFu - 17 + 1);

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // 9 + 65527 = 65536 bytes, one above the limit. Letters after the minor number are allowed as
    // a suffix, so the length alone is at fault.
    const std::string longLabel = "ZELT-9.13" + std::string(65527, 'a');
    const Case cases[] = {
        {{"--label", "ZELT-9", payload}, "the label \"ZELT-9\" is not of the form"},
        {{"--label", "9.13", payload}, "is not of the form"},
        {{"--label", longLabel, payload}, "the label is 65536 bytes long, more than 65535"},
        {{"--label", "ZELT-9.13", "--date", std::string(65536, 'd'), payload},
         "the date is 65536 bytes long, more than 65535"},
        {{"--label", "ZELT-9.13", big.string()},
         "the payload is 2147483631 bytes; with the 17-byte header the container would be "
         "longer than 2147483647 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"pack", "-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = Run(args);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
        EXPECT_EQ(Read("out.eraw"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
    EXPECT_EQ(Files(), (std::set<std::string>{"big.bin", "out.eraw", "payload.bin"}));
}

TEST_F(ImageToolTest, PackWritesThroughALinkAndLeavesSpecialFilesAlone) {
    const std::vector<uint8_t> payload = SamplePayload(100);
    const std::vector<uint8_t> packed = BuildContainer("TAVI-2.19", std::nullopt, payload).Bytes;
    const std::string payloadPath = Write("payload.bin", payload);

    // The target is relative, so it resolves in the link's own folder, and it does not exist yet.
    // The tool has to create real.eraw through the link rather than replace the link with a file.
    std::filesystem::create_symlink("real.eraw", Path("link.eraw"));
    ToolRun pack = Run({"pack", "--label", "TAVI-2.19", payloadPath, "-o", Path("link.eraw")});
    ASSERT_EQ(pack.ExitCode, 0) << pack.Err;
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.eraw")));
    EXPECT_EQ(Read("real.eraw"), packed);

    // Opening a FIFO for writing waits until someone reads it. A tool that simply opened its
    // output would hang here instead of reporting an error.
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    pack = Run({"pack", "--label", "TAVI-2.19", payloadPath, "-o", Path("fifo")});
    EXPECT_NE(pack.ExitCode, 0);
    EXPECT_NE(pack.Err.find("not a regular file"), std::string::npos) << pack.Err;
    EXPECT_TRUE(std::filesystem::is_fifo(Path("fifo")));
    EXPECT_EQ(Files(), (std::set<std::string>{"fifo", "link.eraw", "payload.bin", "real.eraw"}));
}

TEST_F(ImageToolTest, PackedContainersReadBackAsWritten) {
    struct Case {
        std::string label;
        std::optional<std::string> date;
        size_t payloadSize;
        std::string version;  // as info formats it
    };
    // The second row shows that the version drops the minor number's leading zero while the label
    // keeps it. The third has a date that is present but empty, and its 18-byte header brings the
    // total to 65538, just past 16 bits. "Unknown" is accepted although it lacks the usual form,
    // and info shows it as "Empty".
    const Case cases[] = {
        {"ZELT-9.13as", "09.10.2012 18:02:35", 1000, "ZELT-9.13as"},
        {"MUVO-1.05", std::nullopt, 0, "MUVO-1.5"},
        {"KESP-3.4", "", 65536 - 16, "KESP-3.4"},
        {"Unknown", std::nullopt, 1, "Empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<uint8_t> payload = SamplePayload(c.payloadSize);
        std::vector<std::string> args = {
            "pack", "--label", c.label, Write("payload.bin", payload), "-o", Path("new.eraw")};
        if (c.date) {
            args.insert(args.end(), {"--date", *c.date});
        }
        const ToolRun pack = Run(args);
        ASSERT_EQ(pack.ExitCode, 0) << pack.Err;
        // The view points into c.date, which outlives it. An empty date stays distinct from no
        // date, since the two give different containers.
        const std::optional<std::string_view> date =
            c.date ? std::optional<std::string_view>(*c.date) : std::nullopt;
        EXPECT_EQ(Read("new.eraw"), BuildContainer(c.label, date, payload).Bytes);

        const ToolRun info = Run({"info", "--json", Path("new.eraw")});
        EXPECT_EQ(info.ExitCode, 0) << info.Out;
        JsonMap map = ParseInfoJson(info.Out);
        EXPECT_EQ(map["label"].get<std::string>(), c.label);
        EXPECT_EQ(map["version"].get<std::string>(), c.version);
        EXPECT_EQ(map["has_date"].get<bool>(), c.date.has_value());
        // For a valid image without a date the tool must print an empty string. A null would make
        // get<std::string>() throw and fail the test.
        EXPECT_EQ(map["date"].get<std::string>(), c.date.value_or(""));
        EXPECT_EQ(map["payload_size"].get<int64_t>(), static_cast<int64_t>(c.payloadSize));
        EXPECT_EQ(Files(), (std::set<std::string>{"new.eraw", "payload.bin"}));
    }
}

TEST_F(ImageToolTest, OddBytesInTextsStayValidJsonAndHarmlessText) {
    // After a valid label come a quote, a backslash, control bytes, the terminal's clear-screen
    // sequence, a byte that is not UTF-8 and a two-byte letter. Pack stores them all as the
    // suffix.
    const std::string label = "ZELT-9.13\"\\\t\x01\x1B[2J\xFF\xC3\xA9";
    const ToolRun pack =
        Run({"pack", "--label", label, Write("p.bin", {7}), "-o", Path("odd.eraw")});
    ASSERT_EQ(pack.ExitCode, 0) << pack.Err;

    const ToolRun json = Run({"info", "--json", Path("odd.eraw")});
    ASSERT_EQ(json.ExitCode, 0);
    JsonMap map = ParseInfoJson(json.Out);
    // The byte 0xFF, not UTF-8, comes back as U+00FF; the well-formed é is kept.
    EXPECT_EQ(map["label"].get<std::string>(), "ZELT-9.13\"\\\t\x01\x1B[2J\xC3\xBF\xC3\xA9");
    EXPECT_EQ(map["suffix"].get<std::string>(), "\"\\\t\x01\x1B[2J\xC3\xBF\xC3\xA9");

    const ToolRun plain = Run({"info", Path("odd.eraw")});
    ASSERT_EQ(plain.ExitCode, 0);
    // In plain output the backslash is doubled, while control bytes and the stray 0xFF become \x
    // and two digits. The inner quote and the well-formed letter are printed unchanged.
    EXPECT_NE(plain.Out.find("\"ZELT-9.13\"\\\\\\x09\\x01\\x1B[2J\\xFF\xC3\xA9\""),
              std::string::npos)
        << plain.Out;
    // No control byte but the newline may reach the terminal. Without the cast, bytes from 0x80 up
    // would be negative where char is signed, and the letter's own bytes would be counted.
    EXPECT_EQ(std::count_if(plain.Out.begin(), plain.Out.end(),
                            [](char c) { return c != '\n' && static_cast<uint8_t>(c) < 0x20; }),
              0);
}

}  // namespace
}  // namespace korvalin
