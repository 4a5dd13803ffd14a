// The history file: rows written in two steps, refusals, queries, migrations from older files
// (older rows given job ids), and what happens to a file that is not a database.
#include "history/history_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <fstream>
#include <set>
#include <sstream>

#include "history/history_file_check.h"
#include "history/history_schema.h"
#include "history/job_history.h"
#include "history/job_id.h"
#include "tests/history/history_fixture.h"
#include "text/render.h"

namespace korvalin {
namespace {

// Open takes the time as text and puts it into the name of a file it moves aside, so a fixed stamp
// lets the tests predict that name.
constexpr const char* kNow = "20261216T064232Z";

// All rows share one static image, so two rows differ in their image fields by nothing, whatever
// time and serial they are given. The first test relies on this when it takes the expected payload
// hash from StartAt("x", "y").
JobStartRow StartAt(const std::string& startedAt, const std::string& serial) {
    static const CurrentImage image = test::SampleImage();
    JobStartRow row =
        BuildStartRow(test::SampleFacts(image, serial), {startedAt, "bench", "0.1.0", "", "", ""});
    return row;
}

// An ASSERT cannot be used in a function that returns a value, so a failed open is only recorded
// here and a null pointer may come back. Callers check for null before they use the result.
std::unique_ptr<HistoryDb> OpenOrFail(const std::string& path) {
    HistoryOpen opened = HistoryDb::Open(path, kNow);
    EXPECT_EQ(opened.Error, "");
    return std::move(opened.Db);
}

// A value read straight through SQLite, apart from the code under test.
int64_t Pragma(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    // No row gives -1. A failed open or prepare ends there too: the statement stays null, SQLite
    // answers a step on it with an error code, and finalizing null does nothing.
    const int64_t value =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// A missing file gives an empty string, just as an empty file does, so a comparison with this
// result proves something only when the expected text is not empty.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HistoryDbTest, RowIsUnfinishedUntilItsSecondStep) {
    test::ScratchFolder folder;
    auto db = OpenOrFail(folder.File("h.sqlite"));
    ASSERT_NE(db, nullptr);
    std::string error;
    // Start commits the job to the file before its outcome is known and returns the row's id,
    // which Finish needs to find the same row again.
    const auto id = db->Start(StartAt("2026-12-16T06:00:00.000Z", "00123"), &error);
    ASSERT_TRUE(id.has_value()) << error;

    auto rows = db->Query({}, &error);
    ASSERT_TRUE(rows.has_value()) << error;
    ASSERT_EQ(rows->size(), 1u);
    // The absent End is what marks a job as begun but never finished; the row is still listed.
    EXPECT_FALSE(rows->front().End.has_value());

    // The values go by position: finish time, result, last status, message, blocks written,
    // retries, seconds.
    JobEndRow end{
        "2026-12-16T06:00:14.250Z", "written", 0, "Прошивка завершена успешно", 120, 2, 14.25};
    ASSERT_TRUE(db->Finish(*id, end, &error)) << error;
    rows = db->Query({}, &error);
    ASSERT_EQ(rows->size(), 1u);
    const HistoryRow& row = rows->front();
    // The serial must come back as text with its leading zeros; stored as a number it would return
    // as 123.
    EXPECT_EQ(row.Start.Serial, "00123");
    EXPECT_EQ(row.Start.PayloadSha256, StartAt("x", "y").PayloadSha256);
    ASSERT_TRUE(row.End.has_value());
    EXPECT_EQ(row.End->FinishedAt, "2026-12-16T06:00:14.250Z");
    EXPECT_EQ(row.End->Result, "written");
    EXPECT_EQ(row.End->Message, "Прошивка завершена успешно");
    EXPECT_EQ(row.End->BlocksWritten, 120u);
    EXPECT_EQ(row.End->Retries, 2u);
    // 14.25 is exact in binary, so storing it as a floating-point number loses nothing.
    EXPECT_DOUBLE_EQ(row.End->Seconds, 14.25);
}

TEST(HistoryDbTest, RefusalIsOneFinishedRow) {
    test::ScratchFolder folder;
    auto db = OpenOrFail(folder.File("h.sqlite"));
    ASSERT_NE(db, nullptr);
    std::string error;
    // Record takes both halves of the row at once, so no id passes through the caller and a
    // refused job is not left looking unfinished.
    ASSERT_TRUE(db->Record(
        StartAt("2026-12-16T06:00:00.000Z", "00123"),
        BuildRefusalRow("Прошивка больше памяти прибора", "2026-12-16T06:00:00.000Z"), &error))
        << error;
    const auto rows = db->Query({}, &error);
    ASSERT_EQ(rows->size(), 1u);
    ASSERT_TRUE(rows->front().End.has_value());
    EXPECT_EQ(rows->front().End->Result, "refused");
    EXPECT_EQ(rows->front().End->Message, "Прошивка больше памяти прибора");
}

TEST(HistoryDbTest, QueryFiltersAndListsNewestFirst) {
    test::ScratchFolder folder;
    auto db = OpenOrFail(folder.File("h.sqlite"));
    ASSERT_NE(db, nullptr);
    std::string error;
    struct Job {
        const char* StartedAt;
        const char* Serial;
        const char* Result;
    };
    // The jobs go in oldest first, so the order the queries must return is the reverse of the
    // order of insertion. The serials and results overlap in such a way that filtering by one
    // gives a different list from filtering by the other.
    const Job jobs[] = {
        {"2026-12-01T10:00:00.000Z", "00123", "written"},
        {"2026-12-02T10:00:00.000Z", "00124", "failed"},
        {"2026-12-03T10:00:00.000Z", "00123", "failed"},
        {"2026-12-04T10:00:00.000Z", "00123", "written"},
    };
    for (const Job& job : jobs) {
        // Only the finish time and the result matter to these queries; the other fields keep their
        // defaults.
        JobEndRow end;
        end.FinishedAt = job.StartedAt;
        end.Result = job.Result;
        ASSERT_TRUE(db->Record(StartAt(job.StartedAt, job.Serial), end, &error)) << error;
    }
    struct Case {
        HistoryFilter Filter;
        std::vector<std::string> Expected;  // started_at of the rows, in order
    };
    // Filters are filled by position: serial, start of the period, its end, result, row limit,
    // serial as a number, slot. An empty text or an absent number filters nothing, and -1 sets no
    // limit. Dates compare as text: "2026-12-02T10..." sorts after "2026-12-02" and is kept, while
    // "2026-12-04T10..." sorts after the end "2026-12-04" and is left out.
    const Case cases[] = {
        {{},
         {"2026-12-04T10:00:00.000Z", "2026-12-03T10:00:00.000Z", "2026-12-02T10:00:00.000Z",
          "2026-12-01T10:00:00.000Z"}},
        {{"00123", "", "", "", -1, std::nullopt, ""},
         {"2026-12-04T10:00:00.000Z", "2026-12-03T10:00:00.000Z", "2026-12-01T10:00:00.000Z"}},
        {{"", "2026-12-02", "2026-12-04", "", -1, std::nullopt, ""},
         {"2026-12-03T10:00:00.000Z", "2026-12-02T10:00:00.000Z"}},
        {{"", "", "", "failed", -1, std::nullopt, ""},
         {"2026-12-03T10:00:00.000Z", "2026-12-02T10:00:00.000Z"}},
        {{"00123", "", "", "", 1, std::nullopt, ""}, {"2026-12-04T10:00:00.000Z"}},
        // Text that would change a query spliced into SQL is only a value that matches nothing.
        {{"00123' OR '1'='1", "", "", "", -1, std::nullopt, ""}, {}},
        // A serial given as a number also finds it written with leading zeros.
        {{"123", "", "", "", -1, 123, ""},
         {"2026-12-04T10:00:00.000Z", "2026-12-03T10:00:00.000Z", "2026-12-01T10:00:00.000Z"}},
        {{"124", "", "", "failed", -1, 124, ""}, {"2026-12-02T10:00:00.000Z"}},
        {{"123", "", "", "", -1, std::nullopt, ""}, {}},  // without the number: the text alone
    };
    for (const Case& c : cases) {
        const auto rows = db->Query(c.Filter, &error);
        ASSERT_TRUE(rows.has_value()) << error;
        std::vector<std::string> got;
        // The start times are all different, so each one identifies its row, and comparing the
        // lists checks the choice of rows and their order together.
        for (const HistoryRow& row : *rows) {
            got.push_back(row.Start.StartedAt);
        }
        EXPECT_EQ(got, c.Expected)
            << c.Filter.Serial << " " << c.Filter.Since << " " << c.Filter.Result;
    }
}

TEST(HistoryDbTest, MigratesAnEmptyFileAndTheFirstVersion) {
    struct Case {
        const char* Name;
        int StepsAlreadyRun;  // 0: an empty file; else a file those schema versions made
    };
    // Files of ours from before the application id: each opens, and is marked by its migration.
    for (const Case c : {Case{"empty", 0}, Case{"first version", 1}, Case{"second version", 2},
                         Case{"third version", 3}}) {
        test::ScratchFolder folder;
        const std::string path = folder.File("h.sqlite");
        // SQLite takes a file of zero bytes for a new database, so the raw connection below can
        // build an old schema in this same file.
        std::ofstream(path, std::ios::binary).flush();  // exists, zero bytes
        if (c.StepsAlreadyRun > 0) {
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
            for (int step = 0; step < c.StepsAlreadyRun; ++step) {
                // Running the first n steps gives the schema of version n: for "second version"
                // these are the steps at indexes 0 and 1.
                ASSERT_EQ(
                    sqlite3_exec(
                        raw, std::string(HistoryMigrations()[static_cast<size_t>(step)]).c_str(),
                        nullptr, nullptr, nullptr),
                    SQLITE_OK);
            }
            // The statement names only columns that the first version already has, so the same
            // text works for every old schema here. The row has no finish time or result, as if
            // the job had been cut short.
            ASSERT_EQ(
                sqlite3_exec(raw,
                             "INSERT INTO jobs (started_at, station, program_version, source, "
                             "serial, device_firmware, boot_loader, part_id, sector_map, "
                             "image_label, image_date, image_length, image_checksum, "
                             "payload_sha256) VALUES ('2025-01-01T00:00:00.000Z', 'old', "
                             "'0.0.9', 'window', '00100', 'TAVI-2.1', 'TAVI-1.7', 0, 'm', "
                             "'TAVI-2.2', '', 10, 7, 'ab');",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
            ASSERT_EQ(
                sqlite3_exec(raw,
                             ("PRAGMA user_version = " + std::to_string(c.StepsAlreadyRun)).c_str(),
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
            // The raw connection is closed first so that it can hold no lock while Open migrates
            // the file.
            sqlite3_close(raw);
        }
        auto db = OpenOrFail(path);
        ASSERT_NE(db, nullptr) << c.Name;
        EXPECT_EQ(Pragma(path, "PRAGMA user_version"), HistorySchemaVersion()) << c.Name;
        // Both indexes must exist whichever version the file began at, so the count is 2 even for
        // the file that started empty.
        EXPECT_EQ(Pragma(path,
                         "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                         "('jobs_serial', 'jobs_started_at')"),
                  2)
            << c.Name;
        // The journal mode is a word, while the helper reads integers, so SQL does the comparison
        // and returns 1 or 0. WAL mode is recorded in the file itself, which is why another
        // connection can see it.
        EXPECT_EQ(Pragma(path, "SELECT journal_mode = 'wal' FROM pragma_journal_mode"), 1)
            << c.Name;
        EXPECT_EQ(Pragma(path, "PRAGMA application_id"), kHistoryApplicationId) << c.Name;
        std::string error;
        // Writing a row shows that the migrated table accepts everything the current program
        // stores, beyond having the right version number.
        ASSERT_TRUE(db->Start(StartAt("2026-12-16T06:00:00.000Z", "00123"), &error).has_value())
            << error;
        const auto rows = db->Query({}, &error);
        ASSERT_TRUE(rows.has_value()) << error;
        EXPECT_EQ(rows->size(), c.StepsAlreadyRun > 0 ? 2U : 1U) << c.Name;  // the old row kept
    }
}

// A file of the version before the slot: read as it is, its rows show an empty slot; opened for
// writing, it gets the column, and its rows keep every value they had.
TEST(HistoryDbTest, RowsFromBeforeTheSlotKeepTheirDataAndHaveAnEmptySlot) {
    test::ScratchFolder folder;
    const std::string path = folder.File("h.sqlite");
    // The number is fixed and not derived from the current schema version, so steps added later do
    // not change which old file this test builds.
    constexpr int kVersionBeforeSlot = 3;
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    for (int step = 0; step < kVersionBeforeSlot; ++step) {
        ASSERT_EQ(
            sqlite3_exec(raw, std::string(HistoryMigrations()[static_cast<size_t>(step)]).c_str(),
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
    }
    // The row is finished and has its job id, operator and lot filled in, so a migration that
    // dropped or mixed up columns would show in the checks below. The version mark is set in the
    // same call.
    ASSERT_EQ(
        sqlite3_exec(raw,
                     "INSERT INTO jobs (started_at, station, "
                     "program_version, source, serial, device_firmware, boot_loader, part_id, "
                     "sector_map, image_label, image_date, image_length, image_checksum, "
                     "payload_sha256, finished_at, result, last_status, message, blocks_written, "
                     "retries, seconds, job_id, operator, lot) VALUES "
                     "('2026-12-15T10:00:00.000Z', 'old', '0.1.0', 'cli', '00100', 'TAVI-2.1', "
                     "'TAVI-1.7', 5, 'SectorMap30', 'TAVI-2.2', 'd', 10, 7, 'ab', "
                     "'2026-12-15T10:00:01.000Z', 'written', 128, 'ok', 944, 1, 1.5, "
                     "'0d3f2a1c-5b6e-4f70-8a9b-0c1d2e3f4a5b', 'Петров', 'L-1'); "
                     "PRAGMA user_version = 3",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(raw);

    // The same checks run twice, on the file as it was and after its migration. An ASSERT in here
    // leaves only the lambda, which is enough to keep an absent End from being read.
    const auto oldRow = [](const HistoryRow& row) {
        EXPECT_EQ(row.Start.Serial, "00100");
        EXPECT_EQ(row.Start.Station, "old");
        EXPECT_EQ(row.Start.JobId, "0d3f2a1c-5b6e-4f70-8a9b-0c1d2e3f4a5b");
        EXPECT_EQ(row.Start.Operator, "Петров");
        EXPECT_EQ(row.Start.Lot, "L-1");
        EXPECT_EQ(row.Start.Slot, "");
        EXPECT_EQ(row.Start.SlotName, "");
        ASSERT_TRUE(row.End.has_value());
        EXPECT_EQ(row.End->Result, "written");
        EXPECT_EQ(row.End->BlocksWritten, 944u);
    };
    std::string error;
    {
        // This block also limits the reader's life: its connection closes at the end, before the
        // file is opened for writing.
        SCOPED_TRACE("read as it is");
        const HistoryOpen read = HistoryDb::OpenForReading(path);
        ASSERT_NE(read.Db, nullptr) << read.Error;
        const auto rows = read.Db->Query({}, &error);
        ASSERT_TRUE(rows.has_value()) << error;
        ASSERT_EQ(rows->size(), 1u);
        oldRow(rows->front());
        HistoryFilter bySlot;
        bySlot.Slot = "A1";  // the columns the file lacks are filtered as empty
        const auto none = read.Db->Query(bySlot, &error);
        // A result that is present but empty means the query ran and matched nothing. A statement
        // naming a column the file does not have would fail and return no result at all.
        ASSERT_TRUE(none.has_value()) << error;
        EXPECT_TRUE(none->empty());
        // Reading must not migrate: the version is still 3 after two queries.
        EXPECT_EQ(Pragma(path, "PRAGMA user_version"), kVersionBeforeSlot);
    }
    SCOPED_TRACE("brought up to date");
    auto db = OpenOrFail(path);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(Pragma(path, "PRAGMA user_version"), HistorySchemaVersion());
    // The new row fills both slot columns, which shows that the migration made them writable as
    // well as readable.
    JobStartRow start = StartAt("2026-12-16T06:00:00.000Z", "00123");
    start.Slot = "1-1.4";
    start.SlotName = "A1";
    ASSERT_TRUE(db->Start(start, &error).has_value()) << error;
    const auto rows = db->Query({}, &error);
    ASSERT_TRUE(rows.has_value()) << error;
    ASSERT_EQ(rows->size(), 2u);
    // Newest comes first, so the row of 16 December is at index 0 and the old one of 15 December
    // at index 1.
    EXPECT_EQ(rows->at(0).Start.Slot, "1-1.4");
    EXPECT_EQ(rows->at(0).Start.SlotName, "A1");
    oldRow(rows->at(1));
}

TEST(HistoryDbTest, FileOfANewerProgramIsLeftAlone) {
    test::ScratchFolder folder;
    const std::string path = folder.File("h.sqlite");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    // Setting the version is enough to make SQLite write a real database file, here without any
    // table. The test holds as long as the program's own schema version stays below 99.
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    const HistoryOpen opened = HistoryDb::Open(path, kNow);
    EXPECT_EQ(opened.Db, nullptr);
    EXPECT_NE(opened.Error.find("newer program"), std::string::npos) << opened.Error;
    // The version must still be 99 and the file still in its place: a newer schema is not damage,
    // and moving the file aside would take its rows away from the program that wrote them.
    EXPECT_EQ(Pragma(path, "PRAGMA user_version"), 99);
    EXPECT_TRUE(opened.MovedAside.empty());
}

TEST(HistoryDbTest, CorruptFileIsMovedAsideNeverOverAnotherAndAFreshOneStarted) {
    test::ScratchFolder folder;
    const std::string path = folder.File("h.sqlite");
    // A SQLite file begins with a fixed header text, so a file of nothing but 'x' is not a
    // database, though it is not empty either and cannot pass for a new one.
    const std::string garbage(8192, 'x');
    std::ofstream(path, std::ios::binary) << garbage;
    // A file already holds the first name a move would take.
    const std::string taken = path + ".corrupt-" + kNow;
    std::ofstream(taken, std::ios::binary) << "earlier";

    HistoryOpen opened = HistoryDb::Open(path, kNow);
    ASSERT_NE(opened.Db, nullptr) << opened.Error;
    // With the first name taken, the move adds "-2". The next two checks show that the damaged
    // bytes arrived whole under the new name and that the earlier file was not overwritten.
    EXPECT_EQ(opened.MovedAside, taken + "-2");
    EXPECT_EQ(ReadBytes(opened.MovedAside), garbage);
    EXPECT_EQ(ReadBytes(taken), "earlier");
    std::string error;
    // The fresh file at the old path must be usable at once, without a second Open.
    EXPECT_TRUE(opened.Db->Start(StartAt("2026-12-16T06:00:00.000Z", "00123"), &error).has_value())
        << error;
}

// Another program's SQLite file at the history's path: refused by name, by the writer and the
// reader alike, and not changed by a byte (no switch to WAL, no mark, no table).
TEST(HistoryDbTest, AnotherProgramsDatabaseIsRefusedAndLeftUnchanged) {
    struct Case {
        const char* Name;
        const char* Sql;
        std::string Says;
    };
    // Each case gets past a simpler test than the one that must stop it. The first carries a
    // foreign id, 123, which is 7B in hexadecimal. The second has no id and version 0, like a new
    // file, but already holds a table. The third has a table of the right name and a plausible
    // version, and only its missing column gives it away.
    const Case cases[] = {
        {"its own application id", "PRAGMA application_id = 123; CREATE TABLE t (x)",
         "application_id 0x0000007B"},
        {"no jobs table", "CREATE TABLE orders (id INTEGER PRIMARY KEY)", "jobs"},
        {"a jobs table of its own",
         "CREATE TABLE jobs (id INTEGER PRIMARY KEY, name TEXT); PRAGMA user_version = 2",
         "started_at"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        test::ScratchFolder folder;
        const std::string path = folder.File("other.db");
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, c.Sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        // The bytes are taken after the raw connection has closed, when SQLite has written all it
        // is going to write.
        const std::string before = ReadBytes(path);

        const HistoryOpen written = HistoryDb::Open(path, kNow);
        const HistoryOpen read = HistoryDb::OpenForReading(path);

        // The loop goes over pointers because each result owns its database through a unique_ptr
        // and cannot be copied into the list.
        for (const HistoryOpen* opened : {&written, &read}) {
            EXPECT_EQ(opened->Db, nullptr);
            EXPECT_NE(opened->Error.find(path), std::string::npos) << opened->Error;
            EXPECT_NE(opened->Error.find(c.Says), std::string::npos) << opened->Error;
            EXPECT_TRUE(opened->MovedAside.empty());
        }
        EXPECT_EQ(ReadBytes(path), before);
        // A write-ahead log would be a separate file next to the database, where comparing the
        // main file's bytes could not show it.
        EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    }
}

// A folder, a FIFO or a device at the history's path is named as what it is and never opened:
// SQLite reading a FIFO would wait for a writer for ever.
TEST(HistoryDbTest, APathThatIsNoFileIsNamedAsWhatItIs) {
    test::ScratchFolder folder;
    const std::string fifo = folder.File("fifo");
    // Nobody ever opens this FIFO for writing, so code that tried to read it would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder.File("dir"));
    struct Case {
        std::string Path;
        TextId Says;
    };
    const Case cases[] = {
        {folder.File("dir"), TextId::HistoryIsFolder},
        {fifo, TextId::HistoryIsFifo},
        {"/dev/null", TextId::HistoryIsSpecialFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        // The whole message is compared with the operator text for that kind of path, so a general
        // failure to open would not pass.
        EXPECT_EQ(HistoryDb::Open(c.Path, kNow).Error, OperatorText(c.Says, {c.Path}));
        EXPECT_EQ(HistoryDb::OpenForReading(c.Path).Error, OperatorText(c.Says, {c.Path}));
    }
    // Both must still be what they were: neither replaced by a database nor filled with files.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_empty(folder.File("dir")));
}

// A write the system refuses (here: past the process's file size limit, as a full disk refuses
// it) is reported with the system's reason, not with the "not an error" a rollback leaves.
TEST(HistoryDbTest, AWriteTheSystemRefusesIsNamedWithItsReason) {
    test::ScratchFolder folder;
    const std::string path = folder.File("h.sqlite");
    // The child has its own copy of memory, so the error text can only come back through a pipe,
    // which has to exist before the fork.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::close(ends[0]);
        // By default this signal kills a process that writes past its file size limit. Ignored, it
        // lets the write fail with EFBIG, the ordinary error that the history code has to report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit applies to the whole process and, with the hard limit lowered too, an ordinary
        // process cannot raise it again; hence the child. At 4096 bytes a new history cannot be
        // completed. The limit covers regular files, not the pipe.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string error = HistoryDb::Open(path, kNow).Error;
        // The child leaves through _exit, so it neither carries on with the tests nor runs the
        // exit handlers it inherited from the parent.
        const ssize_t wrote = ::write(ends[1], error.data(), error.size());
        ::_exit(wrote == static_cast<ssize_t>(error.size()) ? 0 : 1);
    }
    ::close(ends[1]);
    std::string error;
    char buffer[512];
    // Reading ends with 0 once every write end is closed. That is why the parent closes its own
    // copy first; otherwise it would wait here for ever.
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        error.append(buffer, static_cast<size_t>(got));
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Had the open succeeded, the text would be empty and this check would fail, so the test
    // cannot pass without a refused write.
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
    EXPECT_EQ(error.find("not an error"), std::string::npos) << error;
}

TEST(HistoryDbTest, ReadOnlyFolderIsAnErrorNotAMove) {
    test::ScratchFolder folder;
    const HistoryOpen opened = HistoryDb::Open(test::ReadOnlyFolder(folder) + "/h.sqlite", kNow);
    EXPECT_EQ(opened.Db, nullptr);
    EXPECT_FALSE(opened.Error.empty());
    // Failing to create a file says nothing about damage, so nothing may be moved aside.
    EXPECT_TRUE(opened.MovedAside.empty());
}

// A file made by the previous version: each old row gets its own job id and waits for upload.
TEST(HistoryMigration, OlderRowsGetJobIds) {
    test::ScratchFolder dir;
    const std::string path = dir.File("old.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const auto steps = HistoryMigrations();
    // Two steps give a file of version 2, whose rows have no job id yet; the insert below names
    // none.
    for (size_t step = 0; step < 2; ++step) {
        ASSERT_EQ(sqlite3_exec(db, std::string(steps[step]).c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    // The finish time and result are set, so these are finished jobs, which the upload queue at
    // the end must count.
    const std::string row =
        "INSERT INTO jobs (started_at, station, program_version, source, serial, "
        "device_firmware, boot_loader, part_id, sector_map, image_label, image_date, "
        "image_length, image_checksum, payload_sha256, finished_at, result) VALUES "
        "('2026-01-01T00:00:00.000Z', 's', '0.1.0', 'cli', '1', 'A-1.0', 'A-1.0', 1, 'm', "
        "'A-1.0', 'd', 1, 1, 'x', '2026-01-01T00:00:01.000Z', 'written');";
    // One transaction holds all 50 inserts; without it SQLite would commit each row to disk
    // separately.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(sqlite3_exec(db, row.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    HistoryOpen opened = HistoryDb::Open(path, NowStamp());
    ASSERT_NE(opened.Db, nullptr) << opened.Error;
    std::string error;
    const auto rows = opened.Db->Query({}, &error);
    ASSERT_TRUE(rows.has_value()) << error;
    // A set drops duplicates, so its size counts distinct ids. If the migration made one id and
    // gave it to every row, each would pass IsJobId but the size would be 1 instead of 50.
    std::set<std::string> ids;
    for (const HistoryRow& r : *rows) {
        EXPECT_TRUE(IsJobId(r.Start.JobId)) << r.Start.JobId;
        // Columns the old file did not have read as empty text.
        EXPECT_EQ(r.Start.Operator, "");
        ids.insert(r.Start.JobId);
    }
    EXPECT_EQ(ids.size(), 50u);
    // The argument limits the rows returned, not the count: 50 jobs are waiting and 10 of them
    // come back.
    const auto waiting = opened.Db->Unreported(10, &error);
    ASSERT_TRUE(waiting.has_value()) << error;
    EXPECT_EQ(waiting->Waiting, 50);
    EXPECT_EQ(waiting->Rows.size(), 10u);
}

}  // namespace
}  // namespace korvalin
