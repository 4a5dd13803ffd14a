// The shared server, filled history files and row comparison.
#include "tests/central/central_support.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

#include "central/central_query.h"
#include "central/central_schema.h"
#include "history/job_history.h"
#include "history/job_id.h"

namespace korvalin::test {
namespace {

// Fills history files with jobs that vary by row number, reads jobs back from a station file and
// from the server, and compares the two. LocalRows and CentralRows go through the history and
// central query calls and meet in RowText, while StationColumns and ServerColumns read the tables
// with plain SQL and meet in Comparable, so columns are compared there by what the tables hold and
// not by what the row structs carry. The pointer below is the shared state: it is set between the
// environment's SetUp and TearDown, and Server() throws while it is null.
PostgresServer* server = nullptr;

// Starts the server before the first test and stops it after the last, whatever happened.
class ServerEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override {
        server_ = std::make_unique<PostgresServer>();
        // A failed assertion leaves SetUp here, so the shared pointer stays null and Server()
        // throws instead of handing out a server that did not start.
        ASSERT_TRUE(server_->Running()) << server_->Error();
        server = server_.get();
    }
    void TearDown() override {
        // Cleared before the object is destroyed, so Server() cannot return a dangling reference.
        server = nullptr;
        server_.reset();
    }

  private:
    std::unique_ptr<PostgresServer> server_;
};

// Initialising this variable registers the environment before main runs, so no test program has to
// do it by hand. GoogleTest owns the object from then on and deletes it, so it must not be deleted
// here.
const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// The station's columns under another name on the server, and the station's own ones.
const std::map<std::string, std::string> kServerNames = {{"id", "local_id"}};
// StationColumns leaves these out. A new station column that the server does not get has to be
// added here, or CentralHoldsEveryColumn reports it as not on the server.
const std::set<std::string> kStationOnly = {"reported", "upload_refused"};

// The type names here and below are spelled as information_schema reports them, because
// ServerColumns takes its types from there and compares them as plain strings.
constexpr const char* kTimeType = "timestamp with time zone";
const std::set<std::string> kFloatTypes = {"double precision", "real"};

// Reduces decimal text to the exact bits of the double it parses to, so two spellings of one value
// compare equal: "0.1" and "0.10000000000000001" both give the same hex text.
std::string HexFloat(const std::string& text) {
    char hex[40];
    std::snprintf(hex, sizeof hex, "%a", std::strtod(text.c_str(), nullptr));
    return hex;
}

// A UTC time as the station writes it ("2026-12-16T07:00:00.005Z") to the microsecond, the shape
// the server's times are read in; other text is left as it is.
std::string Microseconds(const std::string& text) {
    constexpr size_t kSecondsLength = 19;  // "2026-12-16T07:00:00"
    // Tests the half-open range from..to, so digits(5, 7) looks at the two month characters. The
    // caller must have checked the length first.
    const auto digits = [&](size_t from, size_t to) {
        return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                           text.begin() + static_cast<std::ptrdiff_t>(to),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    // The length test comes first because the fixed positions after it are read without a bounds
    // check.
    const bool seconds = text.size() > kSecondsLength && text.back() == 'Z' && text[4] == '-' &&
                         text[7] == '-' && text[10] == 'T' && text[13] == ':' && text[16] == ':' &&
                         digits(0, 4) && digits(5, 7) && digits(8, 10) && digits(11, 13) &&
                         digits(14, 16) && digits(17, kSecondsLength);
    if (!seconds) {
        return text;
    }
    std::string fraction;
    // A length of exactly 20 is seconds plus "Z" with no fraction, which ends up as ".000000".
    if (text.size() > kSecondsLength + 1) {
        if (text[kSecondsLength] != '.') {
            return text;
        }
        // Drops the dot and the closing "Z" from the count: the 24 characters of
        // "2026-12-16T07:00:00.005Z" leave 24 - 19 - 2 = 3, which is "005".
        fraction = text.substr(kSecondsLength + 1, text.size() - kSecondsLength - 2);
        // More than six digits would have to be cut to fit, hiding a difference, so such text is
        // returned unchanged, as is a dot with nothing after it.
        if (fraction.empty() || fraction.size() > 6 ||
            !digits(kSecondsLength + 1, text.size() - 1)) {
            return text;
        }
    }
    // Pads on the right, since these are decimal places: "005" becomes "005000", still five
    // milliseconds.
    fraction.resize(6, '0');
    return text.substr(0, kSecondsLength) + "." + fraction + "Z";
}

// The value of a column of the given server type in the one shape both sides are compared in.
std::optional<std::string> Comparable(const std::optional<std::string>& value,
                                      const std::string& type) {
    // NULL stays NULL, so it does not compare equal to an empty string.
    if (!value.has_value()) {
        return value;
    }
    if (type == kTimeType) {
        return Microseconds(*value);
    }
    return kFloatTypes.count(type) != 0 ? HexFloat(*value) : *value;
}

std::string Shown(const std::optional<std::string>& value) {
    return value.has_value() ? "'" + *value + "'" : "NULL";
}

// Reads a column of the current row as text, copying it because SQLite's own buffer lasts only
// until the statement moves on or is finalized. The type is asked for first, as reading a value as
// text may convert it.
std::optional<std::string> SqliteValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL:
            return std::nullopt;
        case SQLITE_FLOAT: {
            char text[40];
            // Seventeen significant digits are enough to get the same double back in HexFloat;
            // SQLite's own text form of a float may carry fewer.
            std::snprintf(text, sizeof text, "%.17g", sqlite3_column_double(statement, column));
            return text;
        }
        default:
            return std::string(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
    }
}

}  // namespace

PostgresServer& Server() {
    if (server == nullptr) {
        throw std::runtime_error("the test server is not running");
    }
    return *server;
}

// Apart from the job id, a row's content follows from its index, the station and the serials, so
// the same call gives the same mix of rows. With a count above zero serials must not be empty,
// since the index is taken modulo its size.
void FillHistory(const std::string& path, const std::string& station, int count,
                 const std::vector<std::string>& serials) {
    HistoryOpen opened = HistoryDb::Open(path, NowStamp());
    EXPECT_NE(opened.Db, nullptr) << opened.Error;
    if (opened.Db == nullptr) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        JobStartRow start;
        start.JobId = NewJobId();
        // Row 61005 gets 07:01:01.005: one minute, one second and five milliseconds. The stamps
        // repeat after 3,600,000 rows, when the minutes wrap.
        char stamp[32];
        // Distinct start times, a millisecond apart per row, in a station's own second.
        std::snprintf(stamp, sizeof stamp, "2026-12-16T07:%02d:%02d.%03dZ", i / 60000 % 60,
                      i / 1000 % 60, i % 1000);
        start.StartedAt = stamp;
        start.Station = station;
        start.ProgramVersion = "0.1.0";
        start.Source = "cli";
        start.Serial = serials[static_cast<size_t>(i) % serials.size()];
        start.DeviceFirmware = "TAVI-2.18";
        start.BootLoader = "TAVI-1.7";
        start.PartId = 0x26013F37u;
        start.SectorMap = "SectorMap30";
        start.ImageLabel = "TAVI-2.19";
        start.ImageDate = "09.10.2012";
        start.ImageLength = 6000;
        start.ImageChecksum = 54243;
        start.PayloadSha256 = std::string(64, 'a');
        start.Operator = "Иванова";
        start.Lot = "L-7";
        // Every other row without a slot, as a station that does not know it leaves it.
        start.Slot = i % 2 == 0 ? "A" + std::to_string(i % 8) : "";
        // The station file names some of the slots.
        start.SlotName = i % 4 == 0 ? "Место " + std::to_string(i % 8) : "";
        JobEndRow end;
        end.FinishedAt = start.StartedAt;
        // Rows 0, 5, 10 and so on are failed with status 133, the rest written with 128, so even a
        // single row is a failed one and two rows cover both results.
        end.Result = i % 5 == 0 ? "failed" : "written";
        end.LastStatus = i % 5 == 0 ? 133 : 128;
        // Non-ASCII letters, a comma, double quotes and a line break show whether text survives
        // the trip to the server unchanged.
        end.Message = "сообщение, \"в кавычках\"\nи строка";
        end.BlocksWritten = static_cast<uint32_t>(i);
        end.Retries = 1;
        // Thirds and tenths mostly have no exact binary form, so a value rounded on its way to the
        // server differs in the bitwise comparison. Row 1 gets about 0.4333.
        end.Seconds = 0.1 + i / 3.0;
        std::string error;
        EXPECT_TRUE(opened.Db->Record(start, end, &error)) << error;
    }
}

std::map<std::string, HistoryRow> LocalRows(const std::string& path) {
    HistoryOpen opened = HistoryDb::OpenForReading(path);
    std::map<std::string, HistoryRow> rows;
    EXPECT_NE(opened.Db, nullptr) << opened.Error;
    if (opened.Db == nullptr) {
        return rows;
    }
    std::string error;
    const auto all = opened.Db->Query({}, &error);
    EXPECT_TRUE(all.has_value()) << error;
    for (const HistoryRow& row : all.value_or(std::vector<HistoryRow>{})) {
        rows[row.Start.JobId] = row;
    }
    return rows;
}

// Returns -1 when the file cannot be opened or the query gives no row, which keeps a failure apart
// from a true count of 0.
int64_t ReportedCount(const std::string& path) {
    sqlite3* db = nullptr;
    int64_t count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // The result is not checked: if preparing fails the statement stays null, stepping it
        // yields no row, and finalizing null does nothing.
        sqlite3_prepare_v2(db, "SELECT count(*) FROM jobs WHERE reported = 1", -1, &statement,
                           nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

std::map<std::string, HistoryRow> CentralRows(const std::string& connection) {
    std::map<std::string, HistoryRow> rows;
    CentralFault fault;
    const auto central = CentralConnection::Connect(connection, &fault);
    EXPECT_NE(central, nullptr) << fault.Detail;
    if (central == nullptr) {
        return rows;
    }
    const auto all = QueryCentral(*central, {}, &fault);
    EXPECT_TRUE(all.has_value()) << fault.Detail;
    for (const HistoryRow& row : all.value_or(std::vector<HistoryRow>{})) {
        // Checked before the row is stored, because the map would otherwise silently merge two
        // rows with one job id.
        EXPECT_EQ(rows.count(row.Start.JobId), 0u) << "twice on the server: " << row.Start.JobId;
        rows[row.Start.JobId] = row;
    }
    return rows;
}

// Unlike CentralRows this records no test failure; a failed connection or query comes back as -1
// for the caller to judge.
int64_t CentralCount(const std::string& connection) {
    CentralFault fault;
    const auto central = CentralConnection::Connect(connection, &fault);
    if (central == nullptr) {
        return -1;
    }
    const PgResult result = central->Run("SELECT count(*) FROM korvalin_jobs", {}, &fault);
    return result ? std::stoll(*CentralConnection::Rows(result)[0][0]) : -1;
}

// Joins the fields in a fixed order so that one string comparison covers the whole row and a
// mismatch can be printed as it is. The row's number comes first, so it has to match on both sides
// too.
std::string RowText(const HistoryRow& row) {
    const JobStartRow& s = row.Start;
    std::string text = std::to_string(row.Id) + "|" + s.JobId + "|" + s.StartedAt + "|" +
                       s.Station + "|" + s.ProgramVersion + "|" + s.Source + "|" + s.Serial + "|" +
                       s.DeviceFirmware + "|" + s.BootLoader + "|" + std::to_string(s.PartId) +
                       "|" + s.SectorMap + "|" + s.ImageLabel + "|" + s.ImageDate + "|" +
                       std::to_string(s.ImageLength) + "|" + std::to_string(s.ImageChecksum) + "|" +
                       s.PayloadSha256 + "|" + s.Operator + "|" + s.Lot + "|" + s.Slot + "|" +
                       s.SlotName;
    if (row.End.has_value()) {
        const JobEndRow& e = *row.End;
        char seconds[40];
        // Hex notation shows the double exactly, so seconds that differ in the last bit give
        // different text.
        std::snprintf(seconds, sizeof seconds, "%a", e.Seconds);
        text += "|" + e.FinishedAt + "|" + e.Result + "|" + std::to_string(e.LastStatus) + "|" +
                e.Message + "|" + std::to_string(e.BlocksWritten) + "|" +
                std::to_string(e.Retries) + "|" + seconds;
    } else {
        text += "|unfinished";
    }
    return text;
}

::testing::AssertionResult CentralHoldsEveryRow(const std::map<std::string, HistoryRow>& local,
                                                const std::map<std::string, HistoryRow>& central) {
    for (const auto& [jobId, row] : local) {
        const auto found = central.find(jobId);
        if (found == central.end()) {
            return ::testing::AssertionFailure() << "not on the server: " << RowText(row);
        }
        if (RowText(found->second) != RowText(row)) {
            return ::testing::AssertionFailure() << "differs:\n  station " << RowText(row)
                                                 << "\n  server  " << RowText(found->second);
        }
    }
    return ::testing::AssertionSuccess();
}

std::map<std::string, ColumnValues> StationColumns(const std::string& path) {
    std::map<std::string, ColumnValues> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    // The statement is prepared only if the file opened, and the loop below steps it only if both
    // succeeded. Read-only mode keeps a wrong path from creating an empty file.
    const bool opened =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT * FROM jobs", -1, &statement, nullptr) == SQLITE_OK;
    EXPECT_TRUE(opened) << path << ": " << sqlite3_errmsg(db);
    while (opened && sqlite3_step(statement) == SQLITE_ROW) {
        ColumnValues row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const std::string name = sqlite3_column_name(statement, column);
            const auto renamed = kServerNames.find(name);
            // SELECT * brings in columns added to the table later, so they join the comparison
            // without a change here unless they are listed as station-only.
            if (kStationOnly.count(name) == 0) {
                row[renamed == kServerNames.end() ? name : renamed->second] =
                    SqliteValue(statement, column);
            }
        }
        rows[row["job_id"].value_or("")] = row;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

CentralTable ServerColumns(const std::string& connection) {
    CentralTable table;
    CentralFault fault;
    const auto central = CentralConnection::Connect(connection, &fault);
    EXPECT_NE(central, nullptr) << fault.Detail;
    if (central == nullptr) {
        return table;
    }
    // The columns are read from the server first and the second query is built from them, so new
    // server columns are picked up and their types known.
    const PgResult columns = central->Run(
        "SELECT column_name::text, data_type::text FROM information_schema.columns "
        "WHERE table_name = 'korvalin_jobs' ORDER BY ordinal_position",
        {}, &fault);
    EXPECT_TRUE(columns) << fault.Detail;
    // Holds the names in the order they are selected, which is what ties values[i] to its column
    // below.
    std::vector<std::string> names;
    std::string select;
    for (const PgValues& column : CentralConnection::Rows(columns)) {
        const std::string& name = column[0].value_or("");
        table.Types[name] = column[1].value_or("");
        names.push_back(name);
        const std::string quoted = "\"" + name + "\"";
        // Times are formatted in UTC with six decimal places, independent of the session's time
        // zone and in the same shape Microseconds gives the station's text. Other types use the
        // server's own text form.
        select +=
            (select.empty() ? "" : ", ") +
            (table.Types[name] == kTimeType
                 ? "to_char(" + quoted + " AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"')"
                 : quoted + "::text");
    }
    const PgResult all = central->Run("SELECT " + select + " FROM korvalin_jobs", {}, &fault);
    EXPECT_TRUE(all) << fault.Detail;
    for (const PgValues& values : CentralConnection::Rows(all)) {
        ColumnValues row;
        for (size_t i = 0; i < names.size(); ++i) {
            row[names[i]] = values[i];
        }
        const std::string jobId = row["job_id"].value_or("");
        EXPECT_EQ(table.Rows.count(jobId), 0u) << "twice on the server: " << jobId;
        table.Rows[jobId] = row;
    }
    return table;
}

::testing::AssertionResult CentralHoldsEveryColumn(const std::map<std::string, ColumnValues>& local,
                                                   const CentralTable& central) {
    for (const auto& [jobId, row] : local) {
        const auto found = central.Rows.find(jobId);
        if (found == central.Rows.end()) {
            return ::testing::AssertionFailure() << "not on the server: job " << jobId;
        }
        for (const auto& [name, value] : row) {
            // The server's type decides how both values are compared, since the station's values
            // arrive here as plain text.
            const auto type = central.Types.find(name);
            if (type == central.Types.end()) {
                return ::testing::AssertionFailure()
                       << "column " << name << " is not on the server";
            }
            const auto there = found->second.find(name);
            // This local hides the file's server pointer inside the loop. A column missing from
            // the row counts as NULL.
            const std::optional<std::string> server =
                there == found->second.end() ? std::nullopt : there->second;
            if (Comparable(value, type->second) != Comparable(server, type->second)) {
                return ::testing::AssertionFailure()
                       << "job " << jobId << ", column " << name << ": station " << Shown(value)
                       << ", server " << Shown(server);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Takes the lock and leaves the transaction open, so it lasts as long as holder_ keeps its
// connection. The mode conflicts with all others, so even a plain SELECT on the table waits in
// other sessions.
TableLock::TableLock(const std::string& connection) {
    CentralFault fault;
    holder_ = CentralConnection::Connect(connection, &fault);
    EXPECT_NE(holder_, nullptr) << fault.Detail;
    // LOCK TABLE is allowed only inside a transaction block, and the lock ends with it, so BEGIN
    // has to come first and no COMMIT follows.
    EXPECT_TRUE(holder_ && holder_->Run("BEGIN", {}, &fault)) << fault.Detail;
    EXPECT_TRUE(holder_ &&
                holder_->Run("LOCK TABLE korvalin_jobs IN ACCESS EXCLUSIVE MODE", {}, &fault))
        << fault.Detail;
}

// Needs the shared server running, as Server() throws otherwise. Failures are recorded without
// stopping, so the name is returned even if the tables could not be made.
std::string NewCentralDatabase(const std::string& stem) {
    const std::string name = Server().NewDatabase(stem);
    EXPECT_FALSE(name.empty()) << Server().Error();
    CentralFault fault;
    const auto central = CentralConnection::Connect(Server().AdminConnection(name), &fault);
    EXPECT_NE(central, nullptr) << fault.Detail;
    if (central != nullptr) {
        EXPECT_TRUE(InitCentral(*central, &fault).has_value()) << fault.Detail;
    }
    return name;
}

}  // namespace korvalin::test
