// korvalin-cli history as a script runs it, over a history file with known rows: the CSV read back
// by Python's csv module, the JSON lines parsed one by one, the filters and the newest-first order,
// bad inputs refused with the usage code, and a file that is missing or not a history left as it
// is.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "history/history_db.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/support/program_runner.h"

namespace korvalin::test {
namespace {

using nlohmann::json;

// A text with every character CSV must quote.
const std::string kAwkwardMessage = "Ошибка 133, блок \"7\"\r\nповтор";

// One recorded job as both sides of the tests see it. StartOf and EndOf turn it into database
// rows, and the tests compare the program's output with these same fields. Result decides whether
// the job is ended at all: without it EndOf is not called, so the Message of such a row never
// reaches the file.
struct KnownRow {
    const char* StartedAt;
    const char* Serial;
    std::optional<std::string> Result;  // nothing: unfinished
    std::string Message;
    std::string Slot;      // empty: unknown
    std::string SlotName;  // the station file's name for the slot; empty: none
};

// In the order they are recorded: ids 1 to 5.
const std::vector<KnownRow>& KnownRows() {
    // A row's place gives its id: element 0 becomes id 1, element 4 becomes id 5. Adding or moving
    // a row therefore shifts the ids written out in FiltersChooseTheRowsNewestFirst. The first two
    // rows lie one millisecond apart across midnight, which is what the date filter cases measure.
    static const std::vector<KnownRow> rows = {
        {"2026-11-30T23:59:59.999Z", "00123", "written", "Прошивка завершена успешно", "1-1.1",
         "A1"},
        {"2026-12-01T00:00:00.000Z", "00123", "failed", kAwkwardMessage, "0x2141", ""},
        {"2026-12-15T10:00:00.000Z", "00456", "refused", "Прошивка больше памяти прибора", "1-1.4",
         ""},
        {"2026-12-16T06:42:32.123Z", "00123", std::nullopt, "", "1-1.1", "A1"},
        {"2026-12-16T08:00:00.000Z", "X123", "interrupted", "окно программы закрыто", "", ""},
    };
    return rows;
}

// The fields that do not come from known are the same for each job, and the tests repeat several
// of them literally, such as 637615927, 54243 and the 64 letters 'a'. A change here needs the same
// change in those expectations.
JobStartRow StartOf(const KnownRow& known) {
    JobStartRow start;
    start.StartedAt = known.StartedAt;
    start.Station = "bench-7";
    start.ProgramVersion = "0.1.0";
    start.Source = "cli";
    start.Serial = known.Serial;
    start.DeviceFirmware = "TAVI-2.18";
    start.BootLoader = "TAVI-1.7";
    start.PartId = 637615927;
    start.SectorMap = "SectorMap30";
    start.ImageLabel = "TAVI-2.19";
    start.ImageDate = "09.10.2012 18:02:35";
    start.ImageLength = 6000;
    start.ImageChecksum = 54243;
    start.PayloadSha256 = std::string(64, 'a');
    start.Slot = known.Slot;
    start.SlotName = known.SlotName;
    return start;
}

// Must be called only for a row whose Result is set, because it dereferences the optional without
// a check. WriteKnownHistory tests Result first.
JobEndRow EndOf(const KnownRow& known) {
    JobEndRow end;
    // The job ends at the moment it started, so the CSV test can expect StartedAt in finished_at
    // too. Seconds is set on its own and is not the difference of the two times.
    end.FinishedAt = known.StartedAt;
    end.Result = *known.Result;
    end.LastStatus = 133;
    end.Message = known.Message;
    end.BlocksWritten = 12;
    end.Retries = 3;
    // 1.25 has an exact binary form, so the JSON test can compare it with plain equality. The CSV
    // and the table show it with three decimals, as 1.250.
    end.Seconds = 1.25;
    return end;
}

// Writes the rows through HistoryDb itself, in the order of KnownRows, so the ids run from 1 to 5.
// The local opened is destroyed on return, before a caller starts the program on the file.
std::string WriteKnownHistory(const ScratchDir& dir) {
    const std::string path = dir.File("h.sqlite");
    HistoryOpen opened = HistoryDb::Open(path, "t");
    // The ASSERT macros of GoogleTest return without a value, so they cannot be used in a function
    // that returns a string. EXPECT is used here for that reason.
    EXPECT_NE(opened.Db, nullptr) << opened.Error;
    for (const KnownRow& known : KnownRows()) {
        std::string error;
        if (known.Result) {
            EXPECT_TRUE(opened.Db->Record(StartOf(known), EndOf(known), &error)) << error;
        } else {
            // A start with no end leaves the row without a result. This is id 4, which the table
            // shows as "unfinished", the CSV as empty fields and the JSON as nulls.
            EXPECT_TRUE(opened.Db->Start(StartOf(known), &error).has_value()) << error;
        }
    }
    return path;
}

// Runs the program once as a new process and gives back its exit code and both outputs. The
// history's path travels in the environment, not among the arguments, and args is taken by value
// so that the subcommand can be put in front without touching the caller's list.
ToolRun History(const ScratchDir& dir, const std::string& history, std::vector<std::string> args) {
    args.insert(args.begin(), "history");
    // English: the table's headings and the checks of option values are checked as they read there.
    return RunProgram(
        {KORVALIN_CLI, args, {"KORVALIN_HISTORY=" + history, "KORVALIN_LANG=en"}, dir.Path("run")});
}

// Keeps the order of the output, so comparing the result with a list checks both which rows were
// chosen and how they were sorted.
std::vector<int64_t> JsonIds(const std::string& out) {
    std::vector<int64_t> ids;
    for (const json& line : JsonLines(out)) {
        ids.push_back(line["id"].get<int64_t>());
    }
    return ids;
}

// The CSV as Python's csv module reads it: a list of records, each a list of fields.
json ReadCsvWithPython(const ScratchDir& dir, const std::string& csv) {
    const std::string file = dir.WriteText("rows.csv", csv);
    // With newline='' Python leaves CR LF alone, so a line break inside a quoted field comes back
    // exactly as it was written. With strict=True malformed quoting raises an error, which ends
    // the script with a non-zero status that the pclose check sees.
    const std::string script =
        "import csv, json, sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
        "    print(json.dumps(list(csv.reader(f, strict=True))))\n";
    const std::string scriptFile = dir.WriteText("read_csv.py", script);
    // The single quotes keep each path one word for the shell, even with spaces in it. Neither
    // path may hold a single quote itself.
    FILE* pipe = ::popen(("python3 '" + scriptFile + "' '" + file + "'").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "python3 did not start";
        return json();
    }
    std::string text;
    char buffer[4096];
    // Reads until fread returns 0, because the output may be longer than one buffer and may arrive
    // in pieces.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, got);
    }
    // pclose waits for the script and returns its wait status, so 0 means a normal exit with code
    // 0. The pipe carries standard output alone, so a Python traceback is not in text.
    EXPECT_EQ(::pclose(pipe), 0) << text;
    // The false turns exceptions off: text that is not JSON gives a discarded value. Its
    // is_array() is false, so the caller's assertion fails instead of the test stopping on an
    // exception.
    return json::parse(text, nullptr, false);
}

// CSV has no types, so numbers are expected as text here, and a NULL column is expected as an
// empty field.
TEST(HistoryCommand, CsvIsReadBackByPythonsCsvModule) {
    ScratchDir dir;
    const std::string history = WriteKnownHistory(dir);

    const ToolRun run = History(dir, history, {"--csv"});

    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find("\r\n"), std::string::npos) << "CR LF line ends";
    const json records = ReadCsvWithPython(dir, run.Out);
    ASSERT_TRUE(records.is_array()) << run.Out;
    // One record more than there are jobs, for the header line.
    ASSERT_EQ(records.size(), KnownRows().size() + 1) << run.Out;
    const json& header = records[0];
    // Finds a column by its heading, so the checks below do not depend on the order of columns. An
    // unknown name records a failure and gives 0, a valid index, so the test can go on to the
    // other columns. Both returns must have the type size_t for the lambda's return type to be
    // deduced.
    const auto column = [&header](const std::string& name) {
        for (size_t i = 0; i < header.size(); ++i) {
            if (header[i] == name) {
                return i;
            }
        }
        ADD_FAILURE() << "no column " << name;
        return size_t{0};
    };
    // Pins the number of columns, so adding or dropping one in the export has to be matched here.
    EXPECT_EQ(header.size(), 27U);
    // Newest first: ids 5 down to 1.
    for (size_t r = 1; r < records.size(); ++r) {
        const json& record = records[r];
        const int64_t id = std::stoll(record[column("id")].get<std::string>());
        // With five jobs, record 1 must have id 5 + 1 - 1 = 5 and record 5 must have id 5 + 1 - 5
        // = 1.
        EXPECT_EQ(id, static_cast<int64_t>(KnownRows().size() + 1 - r));
        // Ids start at 1 and the vector at 0.
        const KnownRow& known = KnownRows()[static_cast<size_t>(id - 1)];
        SCOPED_TRACE(known.StartedAt);
        ASSERT_EQ(record.size(), header.size());
        EXPECT_EQ(record[column("started_at")], known.StartedAt);
        EXPECT_EQ(record[column("serial")], known.Serial);
        EXPECT_EQ(record[column("station")], "bench-7");
        EXPECT_EQ(record[column("part_id")], "637615927");
        EXPECT_EQ(record[column("image_date")], "09.10.2012 18:02:35");
        EXPECT_EQ(record[column("payload_sha256")], std::string(64, 'a'));
        EXPECT_EQ(record[column("result")], known.Result.value_or(""));
        EXPECT_EQ(record[column("message")], known.Message);
        // The unfinished job has empty fields for its end. The CSV cannot tell an empty text from
        // a missing one; the JSON lines can, since they give null.
        EXPECT_EQ(record[column("finished_at")], known.Result ? known.StartedAt : "");
        EXPECT_EQ(record[column("seconds")], known.Result ? "1.250" : "");
        EXPECT_EQ(record[column("retries")], known.Result ? "3" : "");
        EXPECT_EQ(record[column("slot")], known.Slot);
        EXPECT_EQ(record[column("slot_name")], known.SlotName);
    }
}

TEST(HistoryCommand, JsonLinesParseOneByOne) {
    ScratchDir dir;
    const std::string history = WriteKnownHistory(dir);

    const ToolRun run = History(dir, history, {"--json"});

    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<json> lines = JsonLines(run.Out);
    ASSERT_EQ(lines.size(), KnownRows().size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const json& line = lines[i];
        const KnownRow& known = KnownRows()[KnownRows().size() - 1 - i];
        SCOPED_TRACE(known.StartedAt);
        EXPECT_EQ(line["event"], "job");
        // The start time appears under two keys, time and started_at, and both must agree.
        EXPECT_EQ(line["time"], known.StartedAt);
        EXPECT_EQ(line["started_at"], known.StartedAt);
        EXPECT_EQ(line["serial"], known.Serial);
        // Numbers are JSON numbers here, not the quoted text that the CSV test expects.
        EXPECT_EQ(line["part_id"], 637615927);
        EXPECT_EQ(line["image_checksum"], 54243);
        EXPECT_EQ(line["slot"], known.Slot);
        EXPECT_EQ(line["slot_name"], known.SlotName);
        if (known.Result) {
            EXPECT_EQ(line["result"], *known.Result);
            EXPECT_EQ(line["message"], known.Message);
            EXPECT_EQ(line["blocks_written"], 12);
            EXPECT_EQ(line["seconds"], 1.25);
        } else {
            // An unfinished job carries the fields of its end as null, not as 0 or an empty text,
            // so a reader can tell it from a job that wrote no blocks.
            for (const char* key : {"finished_at", "result", "message", "last_status",
                                    "blocks_written", "retries", "seconds"}) {
                EXPECT_TRUE(line[key].is_null()) << key;
            }
        }
    }
}

TEST(HistoryCommand, TheTableShowsEachJobNewestFirst) {
    ScratchDir dir;
    const std::string history = WriteKnownHistory(dir);

    // This serial matches a single row, so the whole output can be compared. Each column is as
    // wide as its widest cell plus two spaces: "serial" has 6 letters, so 00456 is followed by
    // three spaces, and TAVI-2.19 widens the image column past its heading.
    const ToolRun run = History(dir, history, {"--serial", "00456"});

    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out,
              "started_at                station  source  serial  slot   image      result   "
              "blocks  seconds  message\n"
              "2026-12-15T10:00:00.000Z  bench-7  cli     00456   1-1.4  TAVI-2.19  refused  "
              "12      1.250    Прошивка больше памяти прибора\n");
    // The unfiltered run brings in what the row above lacks: the job without a result, id 4, and
    // the slots that have a name, ids 1 and 4.
    const ToolRun all = History(dir, history, {});
    EXPECT_NE(all.Out.find("unfinished"), std::string::npos) << all.Out;
    // A named slot shows the operator's name with its port path.
    EXPECT_NE(all.Out.find("  A1 (1-1.1)  "), std::string::npos) << all.Out;
}

TEST(HistoryCommand, FiltersChooseTheRowsNewestFirst) {
    struct Case {
        std::vector<std::string> Args;
        std::vector<int64_t> Ids;
    };
    // The order of Ids is part of each expectation. Since includes its moment: id 4 starts exactly
    // at 06:42:32.123 and is listed. Until with a moment leaves that moment out: id 2 starts
    // exactly at midnight and is not listed. The limit counts rows after the other filters: with
    // serial 00123 and limit 1 the answer is id 4, whereas limiting first would have picked id 5
    // and left nothing.
    const Case cases[] = {
        {{}, {5, 4, 3, 2, 1}},
        {{"--serial", "00123"}, {4, 2, 1}},
        {{"--serial", "123"}, {4, 2, 1}},  // the number as the window shows it
        {{"--serial", "X123"}, {5}},
        {{"--serial", "999"}, {}},
        {{"--result", "failed"}, {2}},
        {{"--result", "interrupted"}, {5}},
        {{"--serial", "00123", "--result", "written"}, {1}},
        {{"--limit", "2"}, {5, 4}},
        {{"--since", "2026-12-01"}, {5, 4, 3, 2}},
        {{"--until", "2026-11-30"}, {1}},  // a date alone includes that day
        {{"--until", "2026-12-01T00:00:00Z"}, {1}},
        {{"--since", "2026-12-16T06:42:32.123Z"}, {5, 4}},
        {{"--since", "2026-12-01", "--until", "2026-12-15"}, {3, 2}},
        {{"--since", "2026-12-01", "--limit", "1", "--serial", "00123"}, {4}},
        {{"--slot", "A1"}, {4, 1}},     // the tile's name
        {{"--slot", "1-1.1"}, {4, 1}},  // or the port path
        {{"--slot", "0x2141"}, {2}},
        {{"--slot", "B1"}, {}},
    };
    // One history serves all the cases, since the runs only read it and the ids stay the same from
    // one to the next.
    ScratchDir dir;
    const std::string history = WriteKnownHistory(dir);
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& arg : c.Args) {
            name += arg + " ";
        }
        SCOPED_TRACE(name);
        std::vector<std::string> args = c.Args;
        // Added to each case so that JsonIds can read the ids from the output.
        args.push_back("--json");
        const ToolRun run = History(dir, history, args);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(JsonIds(run.Out), c.Ids) << run.Out;
    }
}

TEST(HistoryCommand, BadInputsAreUsageErrors) {
    struct Case {
        std::vector<std::string> Args;
        std::string Says;
    };
    // The cases include values that are nearly right: "Written" differs from a stored result by
    // its capital, 2026-02-30 has the shape of a date but is no day, and 2026-12-16T06:42:32 lacks
    // the Z. In the last case the word after --serial is itself an option and must not be taken as
    // the serial.
    const Case cases[] = {
        {{"--result", "bogus"}, "bogus"},
        {{"--result", "Written"}, "Written"},
        {{"--since", "2026-02-30"}, "2026-02-30"},
        {{"--since", "2026-12-16T25:00:00Z"}, "not a date"},
        {{"--until", "16.12.2026"}, "not a date"},
        {{"--until", "2026-12-16T06:42:32"}, "not a date"},
        {{"--limit", "0"}, "positive"},
        {{"--limit", "-3"}, "positive"},
        {{"--limit", "x"}, "positive"},
        {{"--json", "--csv"}, "--csv"},
        {{"--serial", ""}, "--serial: an empty value"},  // not every row
        {{"--serial", "--json"}, "'--json' is an option"},
    };
    ScratchDir dir;
    const std::string history = WriteKnownHistory(dir);
    for (const Case& c : cases) {
        // Reads two arguments, so each case in the table must have at least two.
        SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
        const ToolRun run = History(dir, history, c.Args);
        EXPECT_EQ(run.ExitCode, 2);
        // Nothing goes to standard output on a usage error, so a script reading rows does not
        // mistake the message for one.
        EXPECT_EQ(run.Out, "");
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    }
}

// Reading never makes, mends or moves a file.
TEST(HistoryCommand, AFileThatIsMissingOrNotAHistoryIsLeftAsItIs) {
    struct Case {
        const char* Name;
        std::optional<std::string> Content;  // nothing: no file
        std::string Says;
    };
    // A missing file and an empty one are different cases. SQLite accepts a file of zero bytes as
    // an empty database, so opening it is not enough to refuse it. The 4096 letters lack SQLite's
    // header, and for them the test asks just for the file's name in the message.
    const Case cases[] = {
        {"missing", std::nullopt, "korvalin-cli: no job has been recorded yet at "},
        {"empty", std::string(), "not a history"},
        {"not a database", std::string(4096, 'x'), "h.sqlite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new folder for each case, so that files of one case are not counted in the next.
        ScratchDir dir;
        const std::string history = dir.File("h.sqlite");
        if (c.Content) {
            dir.WriteText("h.sqlite", *c.Content);
        }
        const ToolRun run = History(dir, history, {});
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find(history), std::string::npos) << run.Err;
        size_t files = 0;
        // Counts by the start of the name, so a -wal, -shm or -journal file beside the history, or
        // a copy moved aside under a longer name, raises the count and fails the test.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            files += entry.path().filename().string().starts_with("h.sqlite") ? 1U : 0U;
        }
        EXPECT_EQ(files, c.Content ? 1U : 0U);
        if (c.Content) {
            EXPECT_EQ(dir.ReadText("h.sqlite"), *c.Content);
        }
    }
}

// Texts that came from a device or a file: escape sequences, a bell, a C1 control, and cells a
// spreadsheet would run as formulas.
TEST(HistoryCommand, DeviceTextsArePrintedSafely) {
    ScratchDir dir;
    const std::string path = dir.File("h.sqlite");
    HistoryOpen opened = HistoryDb::Open(path, "t");
    ASSERT_NE(opened.Db, nullptr) << opened.Error;
    // The message is split into two literals because a hex escape in C++ takes as many hex digits
    // as follow: joined, \x9b would swallow the 31 after it. The bytes c2 9b are U+009B in UTF-8,
    // a one-character form of the ESC [ that starts a terminal sequence.
    KnownRow known{"2026-12-16T08:00:00.000Z",
                   "=HYPERLINK(\"x\")",
                   "failed",
                   "\x1b]0;title\x07\x1b[2J\xc2\x9b"
                   "31m\tend",
                   "+A1\x1b[1m",  // a bench port is any text
                   "=B2"};        // so is a station file's name
    JobStartRow start = StartOf(known);
    start.ImageLabel = "-2+3";
    start.Station = "@bench";
    std::string error;
    ASSERT_TRUE(opened.Db->Record(start, EndOf(known), &error)) << error;

    const ToolRun table = History(dir, path, {});
    ASSERT_EQ(table.ExitCode, 0) << table.Err;
    for (char c : table.Out) {
        // char may be signed, and then the bytes of UTF-8 text would be negative and fail the
        // comparison with 0x20. The loop finds control bytes below 0x20; the C1 control, whose
        // bytes are above that, is covered by the text expected next.
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 || c == '\n') << "control byte " << int(byte) << " in the table";
    }
    EXPECT_NE(table.Out.find("\\x1b]0;title\\x07\\x1b[2J\\u009b31m\\x09end"), std::string::npos)
        << table.Out;
    EXPECT_NE(table.Out.find("+A1\\x1b[1m"), std::string::npos) << table.Out;

    const ToolRun csv = History(dir, path, {"--csv"});
    ASSERT_EQ(csv.ExitCode, 0) << csv.Err;
    const json records = ReadCsvWithPython(dir, csv.Out);
    ASSERT_EQ(records.size(), 2U) << csv.Out;
    // Looks up a field of the one data record by its heading. A missing column gives a text that
    // equals none of the expectations, so the check fails with a clear message.
    const auto field = [&records](const std::string& name) {
        for (size_t i = 0; i < records[0].size(); ++i) {
            if (records[0][i] == name) {
                return records[1][i].get<std::string>();
            }
        }
        return std::string("<no column>");
    };
    // A cell that starts with =, +, - or @ gets an apostrophe in front, which makes a spreadsheet
    // take it as text.
    EXPECT_EQ(field("serial"), "'=HYPERLINK(\"x\")");
    EXPECT_EQ(field("image_label"), "'-2+3");
    EXPECT_EQ(field("station"), "'@bench");
    // Both rules apply to one cell: the apostrophe for the leading + and the visible form of the
    // escape byte.
    EXPECT_EQ(field("slot"), "'+A1\\x1b[1m");
    EXPECT_EQ(field("slot_name"), "'=B2");
    // No apostrophe here: the text starts with an escape byte, which is shown as a backslash.
    EXPECT_EQ(field("message"), "\\x1b]0;title\\x07\\x1b[2J\\u009b31m\\x09end");
    EXPECT_EQ(field("part_id"), "637615927");  // numbers as they are

    // JSON escapes control characters itself and needs no formula guard.
    const std::vector<json> lines = JsonLines(History(dir, path, {"--json"}).Out);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0]["message"], known.Message);
    EXPECT_EQ(lines[0]["serial"], known.Serial);
}

// Reading a history this user may not write, in a folder anyone may write: the rows are listed
// and no -wal or -shm file is left beside it. Root writes past permissions, so root reads as
// "nobody" (setpriv); anyone else reads a file made read-only.
TEST(HistoryCommand, ReadingLeavesNothingBesideAFileItMayNotWrite) {
    ScratchDir dir;
    const std::string history = WriteKnownHistory(dir);
    // Checks the starting state. A file left over from the writing would fail the two checks at
    // the end for the wrong reason.
    ASSERT_FALSE(std::filesystem::exists(history + "-wal"));
    ASSERT_FALSE(std::filesystem::exists(history + "-shm"));
    namespace fs = std::filesystem;
    // Replaces the permissions as a whole, leaving read for all and write for none. It has to come
    // after WriteKnownHistory, which still writes.
    fs::permissions(history,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // With the folder open to all, SQLite would be able to create its side files there. Without
    // this, their absence would follow from the permissions and prove nothing about the program.
    fs::permissions(dir.Path(), fs::perms::all);
    // Built by hand instead of through History, because the program to start may have to be
    // replaced below.
    ProgramSpec spec{
        KORVALIN_CLI, {"history", "--json"}, {"KORVALIN_HISTORY=" + history}, dir.Path("run")};
    if (::geteuid() == 0) {
        // The program becomes an argument of setpriv, in front of its own arguments: setpriv with
        // its options, then the program, then history --json. Clearing the groups drops those that
        // root belongs to.
        spec.Args.insert(spec.Args.begin(),
                         {"--reuid=65534", "--regid=65534", "--clear-groups", KORVALIN_CLI});
        spec.Program = "/usr/bin/setpriv";
    }

    const ToolRun run = RunProgram(spec);

    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(JsonIds(run.Out), (std::vector<int64_t>{5, 4, 3, 2, 1})) << run.Out;
    EXPECT_FALSE(fs::exists(history + "-wal"));
    EXPECT_FALSE(fs::exists(history + "-shm"));
}

// A folder, a FIFO, another program's database: each named as what it is, exit code 2.
TEST(HistoryCommand, WhatIsNoHistoryIsNamedAsWhatItIs) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.Path("folder"));
    const std::string fifo = dir.File("fifo");
    // Nobody opens the other end of this FIFO, so a plain blocking open for reading would wait
    // without end. The program has to see what the path is before it reads from it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string foreign = dir.File("other.db");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.c_str(), &raw), SQLITE_OK);
    // The table has the name and the id column one would expect of a history but no started_at, so
    // the refusal has to rest on the columns and not on the table's name.
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE jobs (id INTEGER PRIMARY KEY, name TEXT)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    struct Case {
        std::string Path;
        std::string Says;
    };
    const Case cases[] = {
        {dir.File("folder"), "is a folder"},
        {fifo, "named pipe (FIFO)"},
        {foreign, "another program's database (its jobs table has no column started_at)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        const ToolRun run = History(dir, c.Path, {});
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_NE(run.Err.find(c.Path), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    }
}

TEST(HistoryCommand, NoMatchingRowGivesTheHeaderAlone) {
    ScratchDir dir;
    const std::string history = WriteKnownHistory(dir);
    const ToolRun csv = History(dir, history, {"--csv", "--serial", "999"});
    EXPECT_EQ(csv.ExitCode, 0);
    // Position 0 means that the output starts with the header.
    EXPECT_EQ(csv.Out.find("id,started_at,"), 0U);
    // The first line end is also the last two characters, so the output is exactly one line.
    EXPECT_EQ(csv.Out.find("\r\n"), csv.Out.size() - 2) << csv.Out;
    const ToolRun lines = History(dir, history, {"--json", "--serial", "999"});
    EXPECT_EQ(lines.ExitCode, 0);
    // JSON lines have no header, so no rows means no output at all, still with exit code 0.
    EXPECT_EQ(lines.Out, "");
}

}  // namespace
}  // namespace korvalin::test
