// The central history's pure parts: job ids, the connection string's checks and where it comes
// from, the back-off, rows turned into the server's values and back, the statements, the
// migration that gives older rows a job id, and korvalin-cli's switches for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sqlite3.h>
#include <filesystem>

#include <set>
#include <sstream>

#include "central/central_config.h"
#include "central/central_query.h"
#include "central/central_rows.h"
#include "central/central_uploader.h"
#include "central/upload_pass.h"
#include "cli/cli_options.h"
#include "cli/exit_codes.h"
#include "history/history_schema.h"
#include "history/job_history.h"
#include "history/job_id.h"
#include "tests/support/scratch_dir.h"

namespace korvalin::test {
namespace {

using std::chrono::milliseconds;

TEST(JobId, SetsVersionAndVariantOverTheRandomBytes) {
    std::array<uint8_t, 16> ones{};
    ones.fill(0xFF);
    EXPECT_EQ(FormatJobId(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(FormatJobId({}), "00000000-0000-4000-8000-000000000000");
    std::set<std::string> made;
    for (int i = 0; i < 100; ++i) {
        const std::string id = NewJobId();
        EXPECT_TRUE(IsJobId(id)) << id;
        made.insert(id);
    }
    EXPECT_EQ(made.size(), 100u);
}

TEST(JobId, RefusesOtherShapes) {
    for (const char* text :
         {"", "00000000-0000-4000-8000-00000000000", "00000000-0000-3000-8000-000000000000",
          "00000000-0000-4000-c000-000000000000", "00000000x0000-4000-8000-000000000000",
          "ABCDEF00-0000-4000-8000-000000000000"}) {
        EXPECT_FALSE(IsJobId(text)) << text;
    }
}

struct ConnectionCase {
    const char* Connection;
    const char* Refusal;  // a piece of the message; null: accepted
};

TEST(CentralConnectionString, PasswordsAreRefusedAndTheStringNeverRepeated) {
    const ConnectionCase cases[] = {
        {"service=korvalin", nullptr},
        {"host=db.line port=5432 dbname=korvalin user=station_1 sslmode=verify-full "
         "sslrootcert=/etc/korvalin/root.crt",
         nullptr},
        {"postgresql://station_1@db.line/korvalin?sslmode=require", nullptr},
        {"host=db password=Secret-9", "~/.pgpass"},
        {"host=db password='Secret-9' user=x", "pg_service.conf"},
        {"postgresql://station_1:Secret-9@db.line/korvalin", "~/.pgpass"},
        {"postgresql://db.line/korvalin?password=Secret-9", "~/.pgpass"},
        // libpq keeps the last of a repeated key: an empty one after must not hide the secret.
        {"host=db password=Secret-9 password=", "~/.pgpass"},
        {"password=Secret-9 host=db password=''", "~/.pgpass"},
        {"postgresql://station_1:Secret-9@db.line/korvalin?password=", "~/.pgpass"},
        {"postgresql://db.line/korvalin?pass%77ord=Secret-9&password=", "~/.pgpass"},
        {"host=db passfile=/etc/korvalin/pgpass", nullptr},
        {"host='Secret-9", "строка подключения не разобрана"},
        {"Secret-9", "строка подключения не разобрана"},
    };
    for (const ConnectionCase& c : cases) {
        const std::string refusal = CheckCentralConnection(c.Connection);
        if (c.Refusal == nullptr) {
            EXPECT_EQ(refusal, "") << c.Connection;
        } else {
            EXPECT_NE(refusal.find(c.Refusal), std::string::npos)
                << c.Connection << ": " << refusal;
            EXPECT_EQ(refusal.find("Secret-9"), std::string::npos) << refusal;
        }
    }
}

TEST(CentralSetting, VariableFirstThenTheSettingsFile) {
    ScratchDir dir;
    const std::string ini =
        dir.WriteText("Korvalin.ini", "[common]\nLeft=10\nCENTRAL = service=korvalin\n");
    EXPECT_EQ(ChooseCentralSetting(std::string("host=a"), ini), "host=a");
    EXPECT_EQ(ChooseCentralSetting(std::string(), ini), "service=korvalin");
    EXPECT_EQ(ChooseCentralSetting(std::nullopt, ini), "service=korvalin");
    EXPECT_EQ(ChooseCentralSetting(std::nullopt, dir.File("none.ini")), std::nullopt);
    const std::string without = dir.WriteText("b.ini", "[COMMON]\nLeft=10\n[FILES]\ncentral=x\n");
    EXPECT_EQ(ChooseCentralSetting(std::nullopt, without), std::nullopt);
    // A folder or a FIFO where the settings file belongs names no server, and is never read.
    std::filesystem::create_directory(dir.Path("folder.ini"));
    EXPECT_EQ(ChooseCentralSetting(std::nullopt, dir.File("folder.ini")), std::nullopt);
    ASSERT_EQ(::mkfifo(dir.File("fifo.ini").c_str(), 0600), 0);
    EXPECT_EQ(ChooseCentralSetting(std::nullopt, dir.File("fifo.ini")), std::nullopt);
}

TEST(CentralUploaderBackoff, DoublesFromTheFirstUpToTheMinute) {
    const UploadTiming timing;
    std::vector<long long> waits;
    milliseconds wait{0};
    for (int i = 0; i < 9; ++i) {
        wait = NextBackoff(wait, timing);
        waits.push_back(wait.count());
    }
    EXPECT_EQ(waits,
              (std::vector<long long>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
}

HistoryRow FinishedRow() {
    HistoryRow row;
    row.Id = 41;
    row.Start = {"0d3f2a1c-5b6e-4f70-8a9b-0c1d2e3f4a5b",
                 "2026-12-16T06:42:32.123Z",
                 "line-2",
                 "0.1.0",
                 "cli",
                 "00123",
                 "TAVI-2.18",
                 "TAVI-1.7",
                 0xFFFFFFFFu,
                 "SectorMap30",
                 "TAVI-2.19",
                 "09.10.2012",
                 6000,
                 65535,
                 std::string(64, 'f'),
                 "Петров",
                 "L-1",
                 "1-1.4",
                 "A1"};
    row.End = JobEndRow{"2026-12-16T06:42:33.001Z", "failed", -1, "Ошибка 133", 944, 2, 0.1 + 0.2};
    return row;
}

TEST(CentralRows, ValuesGoUpAsTextAndReadBackTheSame) {
    const HistoryRow row = FinishedRow();
    const PgValues values = UploadValues(row);
    ASSERT_EQ(values.size(), CentralColumns().size());
    EXPECT_EQ(values[1], "41");
    EXPECT_EQ(values[9], "4294967295");
    EXPECT_EQ(values[18], "1-1.4");
    EXPECT_EQ(values[19], "A1");
    EXPECT_EQ(values[26], "0.30000000000000004");  // the double to its last bit
    const std::optional<HistoryRow> back = RowFromCentral(values);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Id, 41);
    EXPECT_EQ(back->Start.PartId, 0xFFFFFFFFu);
    EXPECT_EQ(back->Start.Operator, "Петров");
    EXPECT_EQ(back->Start.Slot, "1-1.4");
    EXPECT_EQ(back->Start.SlotName, "A1");
    ASSERT_TRUE(back->End.has_value());
    EXPECT_EQ(back->End->LastStatus, -1);
    EXPECT_EQ(back->End->Seconds, 0.1 + 0.2);
}

// Texts from a device or a command line may hold bytes that are not UTF-8: they go up as U+FFFD,
// as the JSON lines show them, and the row itself keeps them.
TEST(CentralRows, EveryTextGoesUpAsValidUtf8) {
    struct Case {
        std::string Given;
        std::string Sent;
    };
    const Case cases[] = {
        {"TAVI-2.18", "TAVI-2.18"},
        {"Иванова", "Иванова"},
        {"bad\xffname", "bad\xEF\xBF\xBDname"},
        {"TAVI-2.18\xd0", "TAVI-2.18\xEF\xBF\xBD"},  // a sequence cut short
        {"\xc0\xafx", "\xEF\xBF\xBD\xEF\xBF\xBDx"},  // an overlong slash
    };
    for (const Case& c : cases) {
        HistoryRow row = FinishedRow();
        row.Start.DeviceFirmware = c.Given;
        row.Start.Operator = c.Given;
        row.End->Message = c.Given;
        const PgValues values = UploadValues(row);
        EXPECT_EQ(values[7], c.Sent) << c.Given;
        EXPECT_EQ(values[16], c.Sent) << c.Given;
        EXPECT_EQ(values[23], c.Sent) << c.Given;
        EXPECT_EQ(row.Start.Operator, c.Given);
    }
    CentralFilter filter;
    filter.Station = "line\xff";
    EXPECT_EQ(CentralQueryValues(filter)[6], "line\xEF\xBF\xBD");
}

TEST(CentralRows, AnUnfinishedRowHasNullEndsAndABadNumberIsRefused) {
    HistoryRow row = FinishedRow();
    row.End.reset();
    row.Start.Slot.clear();  // an unknown slot goes up empty, as the station keeps it
    row.Start.SlotName.clear();
    PgValues values = UploadValues(row);
    ASSERT_EQ(values.size(), CentralColumns().size());
    EXPECT_EQ(values[18], std::optional<std::string>(""));
    EXPECT_EQ(values[19], std::optional<std::string>(""));
    for (size_t i = 20; i < values.size(); ++i) {
        EXPECT_FALSE(values[i].has_value()) << CentralColumns()[i].Name;
    }
    EXPECT_EQ(CentralColumns()[18].Name, "slot");
    EXPECT_EQ(CentralColumns()[19].Name, "slot_name");
    const auto back = RowFromCentral(values);
    ASSERT_TRUE(back.has_value());
    EXPECT_FALSE(back->End.has_value());
    EXPECT_EQ(back->Start.Slot, "");
    values[13] = "6000x";
    EXPECT_FALSE(RowFromCentral(values).has_value());
    values.pop_back();
    EXPECT_FALSE(RowFromCentral(values).has_value());
}

TEST(CentralStatements, TheUploadBindsEveryValueAndKeepsTheFirstCopy) {
    const std::string sql = UploadStatement(2);
    EXPECT_NE(sql.find("INSERT INTO korvalin_jobs (job_id, local_id, started_at"),
              std::string::npos)
        << sql;
    EXPECT_NE(sql.find("($1::uuid, $2::bigint, $3::timestamptz"), std::string::npos);
    EXPECT_NE(sql.find("$54::double precision)"), std::string::npos);
    EXPECT_EQ(sql.find("$55"), std::string::npos);
    EXPECT_NE(sql.find(" ON CONFLICT (job_id) DO NOTHING"), std::string::npos);
}

TEST(CentralStatements, TheQueryFiltersByBoundValuesOnly) {
    CentralFilter filter;
    EXPECT_EQ(CentralQueryValues(filter), (PgValues(8, std::nullopt)));
    filter.Local.Serial = "123";
    filter.Local.SerialNumber = 123;
    filter.Local.Since = "2026-12-01T00:00:00.000Z";
    filter.Local.Result = "written";
    filter.Local.Limit = 5;
    filter.Station = "line-2'; DROP TABLE korvalin_jobs; --";
    filter.Slot = "3";
    const PgValues values = CentralQueryValues(filter);
    EXPECT_EQ(values, (PgValues{"123", "2026-12-01T00:00:00.000Z", std::nullopt, "written", "5",
                                "123", "line-2'; DROP TABLE korvalin_jobs; --", "3"}));
    EXPECT_EQ(CentralQueryStatement().find("line-2"), std::string::npos);
}

// A file made by the previous version: each old row gets its own job id and waits for upload.
TEST(HistoryMigration, OlderRowsGetJobIds) {
    ScratchDir dir;
    const std::string path = dir.File("old.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const auto steps = HistoryMigrations();
    for (size_t step = 0; step < 2; ++step) {
        ASSERT_EQ(sqlite3_exec(db, std::string(steps[step]).c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    const std::string row =
        "INSERT INTO jobs (started_at, station, program_version, source, serial, "
        "device_firmware, boot_loader, part_id, sector_map, image_label, image_date, "
        "image_length, image_checksum, payload_sha256, finished_at, result) VALUES "
        "('2026-01-01T00:00:00.000Z', 's', '0.1.0', 'cli', '1', 'A-1.0', 'A-1.0', 1, 'm', "
        "'A-1.0', 'd', 1, 1, 'x', '2026-01-01T00:00:01.000Z', 'written');";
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
    std::set<std::string> ids;
    for (const HistoryRow& r : *rows) {
        EXPECT_TRUE(IsJobId(r.Start.JobId)) << r.Start.JobId;
        EXPECT_EQ(r.Start.Operator, "");
        ids.insert(r.Start.JobId);
    }
    EXPECT_EQ(ids.size(), 50u);
    const auto waiting = opened.Db->Unreported(10, &error);
    ASSERT_TRUE(waiting.has_value()) << error;
    EXPECT_EQ(waiting->Waiting, 50);
    EXPECT_EQ(waiting->Rows.size(), 10u);
}

cli::ParsedCommandLine Parse(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    return cli::ParseCommandLine(args, out, err);
}

TEST(CentralCommandLine, SubcommandsAndFilters) {
    const auto sync = Parse({"history", "sync"});
    ASSERT_TRUE(sync.Options.has_value());
    EXPECT_EQ(sync.Options->HistoryStep, cli::HistoryAction::Sync);
    const auto init = Parse({"history", "init-central"});
    ASSERT_TRUE(init.Options.has_value());
    EXPECT_EQ(init.Options->HistoryStep, cli::HistoryAction::InitCentral);
    const auto query =
        Parse({"history", "--central", "--station", "line-2", "--slot", "3", "--json"});
    ASSERT_TRUE(query.Options.has_value());
    EXPECT_EQ(query.Options->HistoryStep, cli::HistoryAction::Query);
    EXPECT_TRUE(query.Options->Central);
    EXPECT_EQ(query.Options->Station, "line-2");
    EXPECT_EQ(query.Options->Slot, "3");
    const auto write = Parse({"write", "a.eraw", "--operator", "Петров", "--lot", "L-1"});
    ASSERT_TRUE(write.Options.has_value());
    EXPECT_EQ(write.Options->Operator, "Петров");
    EXPECT_EQ(write.Options->Lot, "L-1");
    // The station filter is the central table's; the slot filters the station's own file too.
    const auto station = Parse({"history", "--station", "line-2"});
    EXPECT_FALSE(station.Options.has_value());
    EXPECT_EQ(station.ExitCode, cli::ToInt(cli::ExitCode::Usage));
    const auto slot = Parse({"history", "--slot", "A1"});
    ASSERT_TRUE(slot.Options.has_value());
    EXPECT_FALSE(slot.Options->Central);
    EXPECT_EQ(slot.Options->Slot, "A1");
}

}  // namespace
}  // namespace korvalin::test
