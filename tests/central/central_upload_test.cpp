// The upload against a real server: rows equal field for field and column by column, a backup
// uploaded twice, a missing table, a wrong password, the server stopped in the middle and started
// again, the server unreachable from the start, and the role that may only insert and select.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "central/central_connection.h"
#include "central/central_query.h"
#include "central/central_rows.h"
#include "central/central_schema.h"
#include "central/central_uploader.h"
#include "central/upload_pass.h"
#include "history/job_history.h"
#include "tests/central/central_support.h"
#include "tests/support/scratch_dir.h"

namespace korvalin::test {
namespace {

using std::chrono::milliseconds;

// Guards against a hang only; the uploads here take a fraction of it.
constexpr auto kGuard = std::chrono::seconds(30);

// Quick retries, so that a test sees several of them in a fraction of a second.
UploadTiming QuickTiming(int batchRows = kUploadBatchRows) {
    UploadTiming timing;
    timing.FirstBackoff = milliseconds(10);
    timing.MaxBackoff = milliseconds(40);
    timing.IdlePoll = milliseconds(20);
    timing.BatchRows = batchRows;
    timing.PauseFactor = 1;
    return timing;
}

UploadReport UploadOnce(const std::string& history, const std::string& connection,
                        bool retrySetAside = false, const CentralBounds& bounds = {}) {
    HistoryOpen opened = HistoryDb::Open(history, NowStamp());
    UploadReport report;
    if (opened.Db == nullptr) {
        report.LocalError = opened.Error;
        return report;
    }
    const auto central = CentralConnection::Connect(connection, &report.Fault, bounds);
    return central == nullptr
               ? report
               : UploadBacklog(*opened.Db, *central, kUploadBatchRows, {}, retrySetAside);
}

// Runs SQL on the station's history file.
void StationSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Short enough for a test, long beside the statements it bounds.
constexpr CentralBounds kShortBounds{milliseconds(200), milliseconds(60000)};

// The operator's lines an uploader tells, kept for the test.
class Lines {
  public:
    CentralUploader::Notice Sink() {
        return [this](const std::string& line) {
            const std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        };
    }
    std::vector<std::string> All() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Polls until the condition holds; false after the guard.
template <typename Condition>
bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kGuard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

TEST(CentralUpload, EveryRowArrivesOnceEqualFieldForField) {
    ScratchDir dir;
    const std::string history = dir.File("a.sqlite");
    FillHistory(history, "line-1", 603, {"00123", "00456", "1234567890123456789012"});
    const std::string central = Server().AdminConnection(NewCentralDatabase("equal"));

    const UploadReport report = UploadOnce(history, central);
    ASSERT_TRUE(report.Ok()) << report.Fault.Detail << report.LocalError;
    EXPECT_EQ(report.Uploaded, 603);
    EXPECT_EQ(report.Waiting, 0);
    EXPECT_EQ(ReportedCount(history), 603);
    const auto local = LocalRows(history);
    EXPECT_EQ(CentralCount(central), 603);
    EXPECT_TRUE(CentralHoldsEveryRow(local, CentralRows(central)));
    // Nothing waits: a second pass sends nothing.
    EXPECT_EQ(UploadOnce(history, central).Uploaded, 0);
}

// The column by column comparison the station tests rely on: equal rows pass; a difference in any
// column, a job the server lacks, or a column the station has and the server not, each fails and
// is named.
TEST(CentralUpload, EveryColumnIsComparedWithTheServer) {
    ScratchDir dir;
    const std::string fresh = dir.File("fresh.sqlite");
    FillHistory(fresh, "line-1", 3);
    const std::string database = NewCentralDatabase("columns");
    const std::string central = Server().AdminConnection(database);

    struct Change {
        const char* ServerSql;   // run on the server after the upload; empty for none
        const char* StationSql;  // run on the station's file after the upload; empty for none
        const char* Named;       // a piece of the failure's text
    };
    const Change changes[] = {
        {"", "", ""},
        {"UPDATE korvalin_jobs SET started_at = started_at + interval '1 millisecond'", "",
         "column started_at"},
        {"UPDATE korvalin_jobs SET finished_at = finished_at + interval '1 microsecond'", "",
         "column finished_at"},
        {"UPDATE korvalin_jobs SET seconds = seconds * (1 + 1e-15)", "", "column seconds"},
        {"UPDATE korvalin_jobs SET local_id = local_id + 100", "", "column local_id"},
        {"UPDATE korvalin_jobs SET message = message || ' '", "", "column message"},
        {"UPDATE korvalin_jobs SET result = NULL", "", "column result"},
        {"DELETE FROM korvalin_jobs WHERE local_id = 2", "", "not on the server"},
        {"", "ALTER TABLE jobs ADD COLUMN fixture TEXT", "column fixture is not on the server"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.Named);
        const std::string history = dir.File("station.sqlite");
        std::filesystem::copy_file(fresh, history,
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(Server().Sql(database, "TRUNCATE korvalin_jobs"));
        ASSERT_EQ(UploadOnce(history, central).Uploaded, 3);
        if (*change.ServerSql != 0) {
            ASSERT_TRUE(Server().Sql(database, change.ServerSql)) << Server().Error();
        }
        if (*change.StationSql != 0) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(history.c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, change.StationSql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        const ::testing::AssertionResult compared =
            CentralHoldsEveryColumn(StationColumns(history), ServerColumns(central));
        EXPECT_EQ(static_cast<bool>(compared), *change.Named == 0) << compared.message();
        EXPECT_NE(std::string(compared.message()).find(change.Named), std::string::npos)
            << compared.message();
    }
}

// The uploader's pause between batches is given each batch's processor time, and a stop there
// ends the pass with the rest waiting.
TEST(CentralUpload, APassEndsBetweenBatchesWhenTold) {
    ScratchDir dir;
    const std::string history = dir.File("a.sqlite");
    FillHistory(history, "line-1", 25);
    const std::string central = Server().AdminConnection(NewCentralDatabase("between"));
    HistoryOpen opened = HistoryDb::Open(history, NowStamp());
    CentralFault fault;
    const auto connection = CentralConnection::Connect(central, &fault);
    ASSERT_NE(connection, nullptr) << fault.Detail;
    std::vector<std::chrono::nanoseconds> seen;
    const UploadReport report =
        UploadBacklog(*opened.Db, *connection, 10, [&seen](std::chrono::nanoseconds cpu) {
            seen.push_back(cpu);
            return seen.size() < 2;
        });
    EXPECT_TRUE(report.Ok());
    EXPECT_EQ(report.Uploaded, 20);
    EXPECT_EQ(report.Waiting, 5);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GT(seen[0].count(), 0);
    EXPECT_EQ(CentralCount(central), 20);
    EXPECT_EQ(ReportedCount(history), 20);
}

TEST(CentralUpload, UnfinishedRowsWaitForTheirEnd) {
    ScratchDir dir;
    const std::string history = dir.File("a.sqlite");
    FillHistory(history, "line-1", 3);
    {
        HistoryOpen opened = HistoryDb::Open(history, NowStamp());
        JobStartRow start;
        start.StartedAt = "2026-12-16T08:00:00.000Z";
        std::string error;
        ASSERT_TRUE(opened.Db->Start(start, &error).has_value()) << error;
    }
    const std::string central = Server().AdminConnection(NewCentralDatabase("unfinished"));
    const UploadReport report = UploadOnce(history, central);
    EXPECT_EQ(report.Uploaded, 3);
    EXPECT_EQ(CentralCount(central), 3);
}

TEST(CentralUpload, RestoredBackupUploadedAgainKeepsEachJobOnce) {
    ScratchDir dir;
    const std::string history = dir.File("a.sqlite");
    FillHistory(history, "line-1", 40);
    std::filesystem::copy_file(history, dir.File("backup.sqlite"));
    const std::string central = Server().AdminConnection(NewCentralDatabase("backup"));
    ASSERT_EQ(UploadOnce(history, central).Uploaded, 40);

    // The backup comes back with every row unreported, and more jobs are written after it.
    std::filesystem::copy_file(dir.File("backup.sqlite"), history,
                               std::filesystem::copy_options::overwrite_existing);
    FillHistory(history, "line-1", 5);
    const UploadReport again = UploadOnce(history, central);
    ASSERT_TRUE(again.Ok()) << again.Fault.Detail;
    EXPECT_EQ(again.Uploaded, 45);
    EXPECT_EQ(again.Waiting, 0);
    EXPECT_EQ(CentralCount(central), 45);
    EXPECT_TRUE(CentralHoldsEveryRow(LocalRows(history), CentralRows(central)));
}

TEST(CentralUpload, MissingTableLeavesRowsWaitingUntilInitCentral) {
    ScratchDir dir;
    const std::string history = dir.File("a.sqlite");
    FillHistory(history, "line-1", 7);
    const std::string database = Server().NewDatabase("missing");
    const std::string central = Server().AdminConnection(database);

    const UploadReport report = UploadOnce(history, central);
    EXPECT_EQ(report.Fault.Kind, CentralFaultKind::TableMissing);
    EXPECT_NE(CentralFaultText(report.Fault, CentralUse::Upload)
                  .find("korvalin-cli history init-central"),
              std::string::npos);
    EXPECT_EQ(report.Uploaded, 0);
    EXPECT_EQ(report.Waiting, 7);
    EXPECT_EQ(ReportedCount(history), 0);

    CentralFault fault;
    const auto connection = CentralConnection::Connect(central, &fault);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(InitCentral(*connection, &fault).has_value()) << fault.Detail;
    EXPECT_EQ(UploadOnce(history, central).Uploaded, 7);
    EXPECT_TRUE(CentralHoldsEveryRow(LocalRows(history), CentralRows(central)));
}

TEST(CentralUpload, InitCentralTwiceChangesNothingAndANewerSchemaIsLeftAlone) {
    const std::string database = NewCentralDatabase("init");
    CentralFault fault;
    const auto connection = CentralConnection::Connect(Server().AdminConnection(database), &fault);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(InitCentral(*connection, &fault), CentralSchemaVersion()) << fault.Detail;

    ASSERT_TRUE(Server().Sql(database, "UPDATE korvalin_schema SET version = 99"));
    EXPECT_FALSE(InitCentral(*connection, &fault).has_value());
    EXPECT_EQ(fault.Kind, CentralFaultKind::NewerSchema);
    EXPECT_NE(CentralFaultText(fault, CentralUse::Read).find("99"), std::string::npos);
}

// A database made by the first schema version, holding rows already: init-central adds the slot's
// name, the rows held keep every value (their slot name empty), and new rows carry it.
TEST(CentralUpload, InitCentralBringsAnOlderSchemaUpAndKeepsItsRows) {
    const std::string database = Server().NewDatabase("older");
    ASSERT_TRUE(Server().Sql(database, std::string(CentralMigrations()[0]) +
                                           "; CREATE TABLE korvalin_schema (only_row boolean "
                                           "PRIMARY KEY DEFAULT true CHECK (only_row), version "
                                           "integer NOT NULL); INSERT INTO korvalin_schema "
                                           "VALUES (true, 1)"))
        << Server().Error();
    ScratchDir dir;
    const std::string before = dir.File("before.sqlite");
    FillHistory(before, "line-1", 4);
    const std::string central = Server().AdminConnection(database);
    // The rows as the first version's program sent them: without the slot's name.
    for (const auto& [jobId, row] : LocalRows(before)) {
        const PgValues values = UploadValues(row);
        std::string sql =
            "INSERT INTO korvalin_jobs (job_id, local_id, started_at, station, "
            "program_version, source, serial, device_firmware, boot_loader, part_id, "
            "sector_map, image_label, image_date, image_length, image_checksum, "
            "payload_sha256, operator, lot, slot) VALUES (";
        for (size_t i = 0; i < 19; ++i) {
            sql += (i == 0 ? "'" : ", '") + *values[i] + "'";
        }
        ASSERT_TRUE(Server().Sql(database, sql + ")")) << Server().Error();
    }
    const UploadReport refused = UploadOnce(before, central);
    EXPECT_EQ(refused.Fault.Kind, CentralFaultKind::TableMissing) << refused.Fault.Detail;

    CentralFault fault;
    const auto connection = CentralConnection::Connect(central, &fault);
    ASSERT_NE(connection, nullptr);
    std::vector<std::pair<int, int>> steps;
    EXPECT_EQ(InitCentral(*connection, &fault,
                          [&steps](int from, int to) { steps.emplace_back(from, to); }),
              CentralSchemaVersion())
        << fault.Detail;
    // Each step over the rows held is told before it runs.
    std::vector<std::pair<int, int>> expected;
    for (int version = 1; version < CentralSchemaVersion(); ++version) {
        expected.emplace_back(version, version + 1);
    }
    EXPECT_EQ(steps, expected);
    const std::string after = dir.File("after.sqlite");
    FillHistory(after, "line-2", 4);
    EXPECT_EQ(UploadOnce(after, central).Uploaded, 4);
    const std::map<std::string, HistoryRow> held = CentralRows(central);
    ASSERT_EQ(held.size(), 8U);
    size_t named = 0;
    for (const auto& [jobId, row] : held) {
        if (row.Start.Station == "line-1") {
            EXPECT_EQ(row.Start.SlotName, "") << jobId;
        }
        named += row.Start.SlotName.empty() ? 0U : 1U;
    }
    EXPECT_EQ(named, 1U);  // line-2's first row: its slot is named in the station file
    EXPECT_TRUE(CentralHoldsEveryRow(LocalRows(after), held));
}

// The README's role: it may insert and select, and nothing else; the upload needs no more.
TEST(CentralUpload, StationRoleMayOnlyInsertAndSelect) {
    ScratchDir dir;
    const std::string history = dir.File("a.sqlite");
    FillHistory(history, "line-1", 12);
    const std::string database = NewCentralDatabase("role");
    ASSERT_TRUE(Server().Sql(database,
                             "DROP ROLE IF EXISTS station_a; "
                             "CREATE ROLE station_a LOGIN PASSWORD 'Right-1'; "
                             "GRANT CONNECT ON DATABASE " +
                                 database +
                                 " TO station_a; "
                                 "GRANT USAGE ON SCHEMA public TO station_a; "
                                 "GRANT SELECT, INSERT ON korvalin_jobs TO station_a; "
                                 "GRANT SELECT ON korvalin_schema TO station_a;"))
        << Server().Error();
    const std::string passFile =
        Server().WriteFile("station_a.pgpass", "127.0.0.1:*:*:station_a:Right-1\n", 0600);
    const std::string central = Server().TcpConnection(database, "station_a", passFile);

    std::filesystem::copy_file(history, dir.File("backup.sqlite"));
    ASSERT_EQ(UploadOnce(history, central).Uploaded, 12);
    // The backup uploaded as well: the conflicts are passed over with INSERT rights alone.
    const UploadReport again = UploadOnce(dir.File("backup.sqlite"), central);
    EXPECT_TRUE(again.Ok()) << again.Fault.Detail;
    EXPECT_EQ(again.Uploaded, 12);
    EXPECT_EQ(CentralCount(central), 12);

    CentralFault fault;
    const auto connection = CentralConnection::Connect(central, &fault);
    ASSERT_NE(connection, nullptr) << fault.Detail;
    EXPECT_FALSE(connection->Run("DELETE FROM korvalin_jobs", {}, &fault));
    EXPECT_FALSE(connection->Run("UPDATE korvalin_jobs SET serial = 'x'", {}, &fault));
    EXPECT_FALSE(connection->Run("DROP TABLE korvalin_jobs", {}, &fault));
    EXPECT_EQ(CentralCount(central), 12);
}

TEST(CentralUpload, WrongPasswordLeavesRowsWaitingAndNamesTheLogin) {
    ScratchDir dir;
    const std::string history = dir.File("a.sqlite");
    FillHistory(history, "line-1", 4);
    const std::string database = NewCentralDatabase("password");
    ASSERT_TRUE(Server().Sql(database,
                             "DROP ROLE IF EXISTS station_b; "
                             "CREATE ROLE station_b LOGIN PASSWORD 'Right-2'; "
                             "GRANT SELECT, INSERT ON korvalin_jobs TO station_b;"));
    const std::string passFile =
        Server().WriteFile("station_b.pgpass", "127.0.0.1:*:*:station_b:Wrong-2\n", 0600);
    const UploadReport report =
        UploadOnce(history, Server().TcpConnection(database, "station_b", passFile));
    EXPECT_EQ(report.Fault.Kind, CentralFaultKind::Unreachable);
    EXPECT_NE(report.Fault.Detail.find("password authentication failed"), std::string::npos)
        << report.Fault.Detail;
    EXPECT_EQ(report.Fault.Detail.find("Wrong-2"), std::string::npos);
    EXPECT_EQ(ReportedCount(history), 0);
    EXPECT_EQ(CentralCount(Server().AdminConnection(database)), 0);
}

// TLS settings reach libpq as written: the test server has no TLS, so requiring it fails there.
TEST(CentralUpload, TlsSettingsPassThrough) {
    const std::string database = NewCentralDatabase("tls");
    const std::string passFile = Server().WriteFile("none.pgpass", "", 0600);
    CentralFault fault;
    const auto refused = CentralConnection::Connect(
        Server().TcpConnection(database, kPostgresAdmin, passFile) + " sslmode=require", &fault);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(fault.Kind, CentralFaultKind::Unreachable);
    EXPECT_NE(fault.Detail.find("SSL"), std::string::npos) << fault.Detail;
}

// The connection string's own settings win over the defaults the uploader adds.
TEST(CentralUpload, TheStringsSettingsWinOverTheDefaults) {
    const std::string database = NewCentralDatabase("settings");
    CentralFault fault;
    const auto central = CentralConnection::Connect(
        Server().AdminConnection(database) + " application_name=station-7", &fault);
    ASSERT_NE(central, nullptr) << fault.Detail;
    const PgResult result = central->Run("SELECT current_setting('application_name')", {}, &fault);
    ASSERT_TRUE(result) << fault.Detail;
    const auto rows = CentralConnection::Rows(result);
    EXPECT_EQ(rows[0][0], "station-7");
    const auto plain = CentralConnection::Connect(Server().AdminConnection(database), &fault);
    ASSERT_NE(plain, nullptr);
    const PgResult name = plain->Run("SELECT current_setting('application_name')", {}, &fault);
    EXPECT_EQ(CentralConnection::Rows(name)[0][0], "korvalin");
}

// The server goes away in the middle of a backlog and comes back: jobs go on being recorded
// meanwhile, one line says the server is gone however many retries there are, and afterwards
// every job is on the server once.
TEST(CentralUpload, ServerStoppedMidUploadAndStartedAgain) {
    ScratchDir dir;
    const std::string history = dir.File("a.sqlite");
    FillHistory(history, "line-1", 1000);
    const std::string central = Server().AdminConnection(NewCentralDatabase("restart"));
    Lines lines;
    CentralUploader uploader({history, central, lines.Sink(), QuickTiming(20)});
    uploader.Start();
    ASSERT_TRUE(Eventually([&] { return ReportedCount(history) > 0; }));
    ASSERT_TRUE(Server().Stop());
    const int64_t before = ReportedCount(history);
    EXPECT_LT(before, 1000) << "the backlog went up before the server stopped";

    // Jobs while the server is away are recorded as ever; the retries say nothing more.
    for (int round = 0; round < 5; ++round) {
        FillHistory(history, "line-1", 10);
        uploader.Wake();
        std::this_thread::sleep_for(milliseconds(30));
    }
    ASSERT_TRUE(Eventually([&] { return !lines.All().empty(); }));
    EXPECT_EQ(lines.All().size(), 1u);
    EXPECT_NE(lines.All()[0].find("Центральная база недоступна"), std::string::npos)
        << lines.All()[0];
    // The station's screen asks: the server is away, and the rows that wait are counted.
    ASSERT_TRUE(Eventually([&] {
        const CentralStatus away = uploader.Status();
        return away.Reach == CentralReach::Unreachable &&
               away.RowsWaiting == 1050 - ReportedCount(history);
    })) << uploader.Status().RowsWaiting;

    ASSERT_TRUE(Server().Start()) << Server().Error();
    ASSERT_TRUE(Eventually([&] { return ReportedCount(history) == 1050; }));
    ASSERT_TRUE(Eventually([&] {
        const CentralStatus back = uploader.Status();
        return back.Reach == CentralReach::Reachable && back.RowsWaiting == 0;
    }));
    uploader.Stop();
    const auto told = lines.All();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[1].find("снова доступна"), std::string::npos) << told[1];
    EXPECT_EQ(CentralCount(central), 1050);
    EXPECT_TRUE(CentralHoldsEveryRow(LocalRows(history), CentralRows(central)));
}

TEST(CentralUpload, UnreachableFromTheStartSaysSoOnceAndKeepsEveryRow) {
    ScratchDir dir;
    const std::string history = dir.File("a.sqlite");
    Lines lines;
    // A socket folder where no server listens.
    CentralUploader uploader(
        {history, "host=" + dir.File("") + " port=1 dbname=none", lines.Sink(), QuickTiming()});
    FillHistory(history, "line-1", 2);
    EXPECT_EQ(uploader.Status().Reach, CentralReach::Unknown);  // not tried yet
    uploader.Start();
    for (int round = 0; round < 5; ++round) {
        FillHistory(history, "line-1", 3);
        uploader.Wake();
        std::this_thread::sleep_for(milliseconds(25));
    }
    ASSERT_TRUE(Eventually([&] {
        const CentralStatus status = uploader.Status();
        return status.Reach == CentralReach::Unreachable && status.RowsWaiting == 17;
    })) << uploader.Status().RowsWaiting;
    uploader.Stop();
    ASSERT_EQ(lines.All().size(), 1u);
    EXPECT_NE(lines.All()[0].find("Центральная база недоступна, записи ждут на станции"),
              std::string::npos);
    EXPECT_EQ(LocalRows(history).size(), 17u);
    EXPECT_EQ(ReportedCount(history), 0);

    // The server named at last: the backlog goes up.
    const std::string central = Server().AdminConnection(NewCentralDatabase("late"));
    EXPECT_EQ(UploadOnce(history, central).Uploaded, 17);
    EXPECT_TRUE(CentralHoldsEveryRow(LocalRows(history), CentralRows(central)));
}

// A device's label or an operator's name with a byte that is not UTF-8: the row goes up with
// U+FFFD in its place, the station's row keeps the byte, and the rows after it go up too.
TEST(CentralUpload, TextsThatAreNotUtf8GoUpReplaced) {
    ScratchDir dir;
    const std::string history = dir.File("a.sqlite");
    FillHistory(history, "line-1", 5);
    StationSql(history,
               "UPDATE jobs SET device_firmware = CAST(X'544156492D322E3138FF' AS TEXT), "
               "operator = CAST(X'626164FF6E616D65' AS TEXT) WHERE id = 2");
    const std::string central = Server().AdminConnection(NewCentralDatabase("utf8"));

    const UploadReport report = UploadOnce(history, central);
    ASSERT_TRUE(report.Ok()) << report.Fault.Detail << report.LocalError;
    EXPECT_EQ(report.Uploaded, 5);
    EXPECT_TRUE(report.SetAside.empty());
    EXPECT_EQ(CentralCount(central), 5);
    const auto local = LocalRows(history);
    const auto server = CentralRows(central);
    for (const auto& [jobId, row] : local) {
        if (row.Id != 2) {
            continue;
        }
        EXPECT_EQ(row.Start.DeviceFirmware, "TAVI-2.18\xff");
        EXPECT_EQ(row.Start.Operator,
                  "bad\xff"
                  "name");
        ASSERT_EQ(server.count(jobId), 1u);
        EXPECT_EQ(server.at(jobId).Start.DeviceFirmware, "TAVI-2.18\xEF\xBF\xBD");
        EXPECT_EQ(server.at(jobId).Start.Operator,
                  "bad\xEF\xBF\xBD"
                  "name");
    }
}

// A row the server refuses for what it holds is set aside with the server's reason; the rows
// before and after it go up, and the next pass does not send it again unless asked to.
TEST(CentralUpload, ARowTheServerRefusesIsSetAsideAndHoldsNothingBack) {
    ScratchDir dir;
    const std::string history = dir.File("a.sqlite");
    FillHistory(history, "line-1", 30, {"00123", "00456", "BAD-1"});
    const std::string database = NewCentralDatabase("aside");
    const std::string central = Server().AdminConnection(database);
    ASSERT_TRUE(Server().Sql(database,
                             "ALTER TABLE korvalin_jobs ADD CONSTRAINT no_bad "
                             "CHECK (serial NOT LIKE 'BAD%')"));

    const UploadReport report = UploadOnce(history, central);
    ASSERT_TRUE(report.Ok()) << report.Fault.Detail << report.LocalError;
    EXPECT_EQ(report.Uploaded, 20);
    EXPECT_EQ(report.Waiting, 0);
    EXPECT_EQ(report.SetAsideInFile, 10);
    ASSERT_EQ(report.SetAside.size(), 10u);
    EXPECT_EQ(report.SetAside[0].Serial, "BAD-1");
    EXPECT_NE(report.SetAside[0].Reason.find("no_bad"), std::string::npos)
        << report.SetAside[0].Reason;
    EXPECT_EQ(CentralCount(central), 20);
    EXPECT_EQ(ReportedCount(history), 20);

    // Kept in the file with the reason; a pass passes over them.
    const UploadReport again = UploadOnce(history, central);
    EXPECT_EQ(again.Uploaded, 0);
    EXPECT_TRUE(again.SetAside.empty());
    EXPECT_EQ(again.SetAsideInFile, 10);
    FillHistory(history, "line-1", 3, {"00789"});
    EXPECT_EQ(UploadOnce(history, central).Uploaded, 3);

    // Asked to, the rows set aside are tried again: refused again, then taken once allowed.
    EXPECT_EQ(UploadOnce(history, central, true).SetAside.size(), 10u);
    ASSERT_TRUE(Server().Sql(database, "ALTER TABLE korvalin_jobs DROP CONSTRAINT no_bad"));
    const UploadReport retried = UploadOnce(history, central, true);
    EXPECT_EQ(retried.Uploaded, 10);
    EXPECT_EQ(retried.SetAsideInFile, 0);
    EXPECT_TRUE(CentralHoldsEveryRow(LocalRows(history), CentralRows(central)));
}

// A pass says which rows were new and which the server held already, and names a held row that
// differs from the station's.
TEST(CentralUpload, RowsHeldAlreadyAreCountedAndADifferentOneNamed) {
    ScratchDir dir;
    const std::string history = dir.File("a.sqlite");
    FillHistory(history, "line-1", 4);
    const std::string database = NewCentralDatabase("held");
    const std::string central = Server().AdminConnection(database);
    const UploadReport first = UploadOnce(history, central);
    EXPECT_EQ(first.New, 4);
    EXPECT_EQ(first.Held, 0);

    ASSERT_TRUE(Server().Sql(database,
                             "UPDATE korvalin_jobs SET message = 'changed' "
                             "WHERE local_id = 3"));
    StationSql(history, "UPDATE jobs SET reported = 0");
    FillHistory(history, "line-1", 1);
    const UploadReport again = UploadOnce(history, central);
    ASSERT_TRUE(again.Ok()) << again.Fault.Detail;
    EXPECT_EQ(again.Uploaded, 5);
    EXPECT_EQ(again.New, 1);
    EXPECT_EQ(again.Held, 4);
    std::string changed;
    for (const auto& [jobId, row] : LocalRows(history)) {
        if (row.Id == 3) {
            changed = jobId;
        }
    }
    EXPECT_EQ(again.Differing, std::vector<std::string>{changed});
}

// Tables that are not ours, or of a newer program, receive nothing and are not read; the line
// says what to do.
TEST(CentralUpload, TablesNotOursOrNewerAreRefusedBeforeAnyRowGoes) {
    struct Case {
        const char* Name;
        std::string Sql;  // run on a database without tables
        CentralFaultKind Kind;
        const char* Said;
    };
    const Case cases[] = {
        {"same columns, no korvalin_schema", std::string(CentralMigrations()[0]),
         CentralFaultKind::NotOurs, "korvalin_schema"},
        {"other columns", "CREATE TABLE korvalin_jobs (job_id uuid PRIMARY KEY, x text)",
         CentralFaultKind::NotOurs, "korvalin_schema"},
        {"newer schema", "", CentralFaultKind::NewerSchema, "обновите Korvalin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchDir dir;
        const std::string history = dir.File("a.sqlite");
        FillHistory(history, "line-1", 3);
        const std::string database =
            c.Sql.empty() ? NewCentralDatabase("newer") : Server().NewDatabase("foreign");
        ASSERT_TRUE(Server().Sql(database,
                                 c.Sql.empty() ? "UPDATE korvalin_schema SET version = 99" : c.Sql))
            << Server().Error();
        const std::string central = Server().AdminConnection(database);

        const UploadReport report = UploadOnce(history, central);
        EXPECT_EQ(report.Fault.Kind, c.Kind) << report.Fault.Detail;
        EXPECT_NE(CentralFaultText(report.Fault, CentralUse::Upload).find(c.Said),
                  std::string::npos);
        EXPECT_EQ(report.Uploaded, 0);
        EXPECT_EQ(ReportedCount(history), 0);
        EXPECT_TRUE(Server().Sql(database, "SELECT 1 FROM korvalin_jobs HAVING count(*) = 0"));
        EXPECT_EQ(CentralCount(central), 0);

        CentralFault fault;
        const auto connection = CentralConnection::Connect(central, &fault);
        ASSERT_NE(connection, nullptr);
        EXPECT_FALSE(QueryCentral(*connection, {}, &fault).has_value());
        EXPECT_EQ(fault.Kind, c.Kind);
        if (c.Kind == CentralFaultKind::NotOurs) {
            EXPECT_FALSE(InitCentral(*connection, &fault).has_value());
            EXPECT_EQ(fault.Kind, CentralFaultKind::NotOurs);
        }
    }
}

// A lock another connection holds on the table: an upload and a query give up after the lock
// bound, saying what they waited for; the rows wait, and go up once the lock is gone.
TEST(CentralUpload, ALockHeldElsewhereIsWaitedForWithinTheBound) {
    ScratchDir dir;
    const std::string history = dir.File("a.sqlite");
    FillHistory(history, "line-1", 6);
    const std::string central = Server().AdminConnection(NewCentralDatabase("locked"));
    {
        const TableLock lock(central);
        const UploadReport report = UploadOnce(history, central, false, kShortBounds);
        EXPECT_EQ(report.Fault.Kind, CentralFaultKind::Busy) << report.Fault.Detail;
        EXPECT_EQ(CentralFaultText(report.Fault, CentralUse::Upload),
                  "Центральная база занята, записи ждут на станции: таблицы Korvalin держит "
                  "другое соединение, ожидание прервано через 0.2 с");
        EXPECT_EQ(report.Waiting, 6);

        // A bound the connection string sets, shorter than ours, is kept.
        CentralFault fault;
        const auto reader =
            CentralConnection::Connect(central + " options='-c lock_timeout=100'", &fault);
        ASSERT_NE(reader, nullptr) << fault.Detail;
        EXPECT_FALSE(QueryCentral(*reader, {}, &fault).has_value());
        EXPECT_EQ(CentralFaultText(fault, CentralUse::Read),
                  "Центральная база занята: таблицы Korvalin держит другое соединение, "
                  "ожидание прервано через 0.1 с");
    }
    EXPECT_EQ(UploadOnce(history, central).Uploaded, 6);
}

// The program ends while its uploader waits on a lock: the end waits no longer than the exit
// bound (the statement is cancelled, the lock's own bound far off), and one line says the rows
// wait.
TEST(CentralUpload, TheEndDoesNotWaitForALockHeldElsewhere) {
    ScratchDir dir;
    const std::string history = dir.File("a.sqlite");
    const std::string central = Server().AdminConnection(NewCentralDatabase("exit"));
    Lines lines;
    UploadTiming timing = QuickTiming();
    timing.ExitWait = milliseconds(100);
    timing.Bounds.LockWait = std::chrono::minutes(10);
    CentralUploader uploader({history, central, lines.Sink(), timing});
    uploader.Start();
    {
        const TableLock lock(central);
        FillHistory(history, "line-1", 3);
        uploader.Wake();
        uploader.Stop();
    }
    ASSERT_EQ(lines.All().size(), 1u);
    EXPECT_EQ(lines.All()[0],
              "Центральная база занята, записи ждут на станции: программа завершается и не ждёт "
              "дольше 0.1 с");
    EXPECT_EQ(ReportedCount(history), 0);
    EXPECT_EQ(CentralCount(central), 0);
}

// The uploader meets a lock while the program runs: one line, and the rows go up once it is gone.
TEST(CentralUpload, TheUploaderWaitsOutALockAndThenSendsTheRows) {
    ScratchDir dir;
    const std::string history = dir.File("a.sqlite");
    const std::string central = Server().AdminConnection(NewCentralDatabase("relock"));
    Lines lines;
    UploadTiming timing = QuickTiming();
    timing.Bounds = kShortBounds;
    CentralUploader uploader({history, central, lines.Sink(), timing});
    uploader.Start();
    {
        const TableLock lock(central);
        FillHistory(history, "line-1", 3);
        uploader.Wake();
        ASSERT_TRUE(Eventually([&] { return !lines.All().empty(); }));
    }
    ASSERT_TRUE(Eventually([&] { return ReportedCount(history) == 3; }));
    uploader.Stop();
    const auto told = lines.All();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[0].find("Центральная база занята, записи ждут на станции"), std::string::npos)
        << told[0];
    EXPECT_NE(told[1].find("снова доступна"), std::string::npos) << told[1];
}

}  // namespace
}  // namespace korvalin::test
