// The upload against a real server: rows equal field for field and column by column, a backup
// uploaded twice, a missing table, a wrong password, the server stopped in the middle and started
// again, the server unreachable from the start, and the role that may only insert and select.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "history/central_connection.h"
#include "history/central_schema.h"
#include "history/central_uploader.h"
#include "history/job_history.h"
#include "history/upload_pass.h"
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

UploadReport UploadOnce(const std::string& history, const std::string& connection) {
    HistoryOpen opened = HistoryDb::Open(history, NowStamp());
    UploadReport report;
    if (opened.Db == nullptr) {
        report.LocalError = opened.Error;
        return report;
    }
    const auto central = CentralConnection::Connect(connection, &report.Fault);
    return central == nullptr ? report : UploadBacklog(*opened.Db, *central);
}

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
    EXPECT_NE(CentralFaultText(report.Fault).find("korvalin-cli history init-central"),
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
    EXPECT_EQ(fault.Kind, CentralFaultKind::Refused);
    EXPECT_NE(fault.Detail.find("99"), std::string::npos);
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

    ASSERT_TRUE(Server().Start()) << Server().Error();
    ASSERT_TRUE(Eventually([&] { return ReportedCount(history) == 1050; }));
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
    uploader.Start();
    for (int round = 0; round < 5; ++round) {
        FillHistory(history, "line-1", 3);
        uploader.Wake();
        std::this_thread::sleep_for(milliseconds(25));
    }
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

}  // namespace
}  // namespace korvalin::test
