// Opening the history file, its migrations, and the statements that write and read rows.
#include "history/history_db.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "history/history_file_check.h"
#include "history/history_schema.h"
#include "history/job_id.h"
#include "text/render.h"

namespace korvalin {
namespace {

constexpr const char* kInsertStart =
    "INSERT INTO jobs (started_at, station, program_version, source, serial, device_firmware, "
    "boot_loader, part_id, sector_map, image_label, image_date, image_length, image_checksum, "
    "payload_sha256, job_id, operator, lot, slot, slot_name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
    "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)";
constexpr const char* kUpdateEnd =
    "UPDATE jobs SET finished_at = ?1, result = ?2, last_status = ?3, message = ?4, "
    "blocks_written = ?5, retries = ?6, seconds = ?7 WHERE id = ?8";
// Every condition is present; an unset one is switched off by its own NULL parameter. The
// conditions apply to the columns as selected, so that a file of an older program, whose missing
// columns read as empty, is filtered as well. A slot matches its port path or its name.
std::string SelectStatement(const std::string& columns) {
    return "SELECT * FROM (SELECT " + columns +
           " FROM jobs) WHERE (?1 IS NULL OR serial = ?1 OR (?6 IS NOT NULL AND serial <> '' "
           "AND serial NOT GLOB '*[^0-9]*' AND CAST(serial AS INTEGER) = ?6)) AND (?2 IS NULL OR "
           "started_at >= ?2) "
           "AND (?3 IS NULL OR started_at < ?3) AND (?4 IS NULL OR result = ?4) "
           "AND (?7 IS NULL OR slot = ?7 OR slot_name = ?7) "
           "ORDER BY started_at DESC, id DESC LIMIT ?5";
}

// Codes that say the file itself is not a usable database, as opposed to a folder or disk fault.
bool IsCorruptFile(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// path as the path part of a file: URI: '%', '?' and '#' written as %XX.
std::string EscapedForUri(const std::string& path) {
    std::string escaped;
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            escaped += hex;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// A name beside path that no file holds yet.
std::string AsideName(const std::string& path, const std::string& nowStamp) {
    const std::string base = path + ".corrupt-" + nowStamp;
    std::error_code error;
    std::string name = base;
    for (int n = 2; std::filesystem::exists(name, error); ++n) {
        name = base + "-" + std::to_string(n);
    }
    return name;
}

// A code of our own beside SQLite's: the file is another program's database.
constexpr int kForeignFile = -1;

struct Migration {
    Migration(int code = SQLITE_OK, std::string foreign = {})
        : Code(code), Foreign(std::move(foreign)) {}
    int Code;
    std::string Foreign;  // why the file is not ours, with kForeignFile
};

// Brings the schema to this program's version and marks the file as ours, inside one write
// transaction, so that two processes opening a new file at once migrate it once; the file is
// looked at again inside it, so that a foreign one is never changed.
Migration Migrate(sqlite3* db, const std::string& path) {
    int code = ExecuteSql(db, "BEGIN IMMEDIATE");
    if (code != SQLITE_OK) {
        return {code};
    }
    const HistoryFileCheck check = CheckHistoryFile(db, path);
    if (check.Kind == HistoryFileKind::Foreign || check.Kind == HistoryFileKind::Unreadable) {
        ExecuteSql(db, "ROLLBACK");
        return check.Kind == HistoryFileKind::Foreign ? Migration{kForeignFile, check.Reason}
                                                      : Migration{check.Code};
    }
    if (!check.Marked) {
        code = ExecuteSql(db, "PRAGMA application_id = " + std::to_string(kHistoryApplicationId));
        if (code != SQLITE_OK) {
            ExecuteSql(db, "ROLLBACK");
            return {code};
        }
    }
    SqliteStatement version(db, "PRAGMA user_version");
    code = version.Step();
    if (code != SQLITE_ROW) {
        ExecuteSql(db, "ROLLBACK");
        return {code};
    }
    const auto from = static_cast<int>(version.Integer(0));
    const auto steps = HistoryMigrations();
    if (from > static_cast<int>(steps.size())) {
        ExecuteSql(db, "ROLLBACK");
        return {SQLITE_MISMATCH};  // made by a newer program: left as it is
    }
    for (size_t step = static_cast<size_t>(from); step < steps.size(); ++step) {
        code = ExecuteSql(db, std::string(steps[step]));
        if (code != SQLITE_OK) {
            ExecuteSql(db, "ROLLBACK");
            return {code};
        }
    }
    code = ExecuteSql(db, "PRAGMA user_version = " + std::to_string(steps.size()));
    if (code != SQLITE_OK) {
        ExecuteSql(db, "ROLLBACK");
        return {code};
    }
    return {ExecuteSql(db, "COMMIT")};
}

// SQLite answers "busy" at once, without its busy handler, where waiting could deadlock: when two
// processes switch a new file to WAL or migrate it at the same moment, and when one reads a file
// another is just making. The steps of opening are retried here, longer than a write waits: they
// run once, as a program starts, and several programs started together on a busy machine must
// all keep their history.
inline constexpr int kHistoryOpenRetryMs = 5000;

template <typename Step>
int RetryWhileBusy(Step step) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kHistoryOpenRetryMs);
    for (;;) {
        const int code = step();
        const int primary = code & 0xFF;
        const bool busy = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
        if (!busy || std::chrono::steady_clock::now() >= deadline) {
            return code;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The file's check, read again while another process is just making the file.
HistoryFileCheck CheckWhileBusy(sqlite3* db, const std::string& path) {
    HistoryFileCheck check;
    RetryWhileBusy([db, &path, &check] {
        check = CheckHistoryFile(db, path);
        return check.Kind == HistoryFileKind::Unreadable ? check.Code : SQLITE_OK;
    });
    return check;
}

struct Attempt {
    SqliteHandle Db;
    int Code = SQLITE_OK;
    std::string Error;
};

// A failure's text, kept while it still describes the failure.
std::string FailureText(const std::string& path, sqlite3* db, int code) {
    return path + ": " + (db != nullptr ? SqliteError(db, code) : "cannot open");
}

// WAL lets the window and several CLI processes write at once; FULL makes a job's first row
// survive a power loss, so that the job shows as unfinished rather than not at all.
Attempt OpenOnce(const std::string& path) {
    sqlite3* raw = nullptr;
    Attempt attempt;
    attempt.Code =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    attempt.Db.reset(raw);
    // Another program's database is refused before anything (the switch to WAL among them)
    // changes it; a file that is not a database at all is reported as corrupt.
    if (attempt.Code == SQLITE_OK) {
        sqlite3_busy_timeout(raw, kHistoryBusyTimeoutMs);
        const HistoryFileCheck check = CheckWhileBusy(raw, path);
        if (check.Kind == HistoryFileKind::Foreign) {
            attempt.Code = kForeignFile;
            attempt.Error = check.Reason;
            return attempt;
        }
        attempt.Code = check.Kind == HistoryFileKind::Unreadable ? check.Code : SQLITE_OK;
    }
    if (attempt.Code == SQLITE_OK) {
        attempt.Code =
            RetryWhileBusy([raw] { return ExecuteSql(raw, "PRAGMA journal_mode = WAL"); });
    }
    if (attempt.Code == SQLITE_OK) {
        attempt.Code = ExecuteSql(raw, "PRAGMA synchronous = FULL");
    }
    Migration migration;
    if (attempt.Code == SQLITE_OK) {
        attempt.Code = RetryWhileBusy([raw, &path, &migration] {
            migration = Migrate(raw, path);
            return migration.Code;
        });
    }
    if (attempt.Code == kForeignFile) {
        attempt.Error = migration.Foreign;
    } else if (attempt.Code == SQLITE_MISMATCH) {
        attempt.Error = path + ": made by a newer program (schema version above " +
                        std::to_string(HistorySchemaVersion()) + ")";
    } else if (attempt.Code != SQLITE_OK) {
        attempt.Error = FailureText(path, raw, attempt.Code);
    }
    return attempt;
}

// The name a reader opens path by. A file this process may not write (or whose folder it may
// not write) is opened immutable while no write-ahead log holds rows beside it: its rows are all
// in the file, and SQLite then makes no -wal or -shm file beside it. Otherwise a plain read-only
// open, which shares the writers' log and index.
std::string ReadingName(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const bool mayWrite = ::access(path.c_str(), W_OK) == 0 &&
                          ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
    std::error_code error;
    const bool logHoldsRows = std::filesystem::exists(path + "-wal", error) &&
                              std::filesystem::file_size(path + "-wal", error) > 0 && !error;
    if (mayWrite || logHoldsRows) {
        return path;
    }
    char* uri = sqlite3_mprintf("file:%s?immutable=1", EscapedForUri(path).c_str());
    std::string name = uri != nullptr ? uri : path;
    sqlite3_free(uri);
    return name;
}

// Renames the file and the write-ahead log that belongs to it; the shared-memory index is
// rebuilt by SQLite and is simply removed.
bool MoveAside(const std::string& path, const std::string& aside, std::string* error) {
    std::error_code code;
    std::filesystem::rename(path, aside, code);
    if (code) {
        *error = path + ": corrupt, and could not be moved aside: " + code.message();
        return false;
    }
    std::error_code ignored;
    if (std::filesystem::exists(path + "-wal", ignored)) {
        std::filesystem::rename(path + "-wal", aside + "-wal", ignored);
    }
    std::filesystem::remove(path + "-shm", ignored);
    return true;
}

}  // namespace

// The order ReadHistoryRow reads.
const char* const kHistoryColumns =
    "id, started_at, station, program_version, source, serial, device_firmware, boot_loader, "
    "part_id, sector_map, image_label, image_date, image_length, image_checksum, payload_sha256, "
    "finished_at, result, last_status, message, blocks_written, retries, seconds, job_id, "
    "operator, lot, slot, slot_name";

namespace {

void BindStart(SqliteStatement& insert, const JobStartRow& start) {
    insert.Bind(1, start.StartedAt);
    insert.Bind(2, start.Station);
    insert.Bind(3, start.ProgramVersion);
    insert.Bind(4, start.Source);
    insert.Bind(5, start.Serial);
    insert.Bind(6, start.DeviceFirmware);
    insert.Bind(7, start.BootLoader);
    insert.Bind(8, static_cast<int64_t>(start.PartId));
    insert.Bind(9, start.SectorMap);
    insert.Bind(10, start.ImageLabel);
    insert.Bind(11, start.ImageDate);
    insert.Bind(12, static_cast<int64_t>(start.ImageLength));
    insert.Bind(13, static_cast<int64_t>(start.ImageChecksum));
    insert.Bind(14, start.PayloadSha256);
    insert.Bind(15, start.JobId.empty() ? NewJobId() : start.JobId);
    insert.Bind(16, start.Operator);
    insert.Bind(17, start.Lot);
    insert.Bind(18, start.Slot);
    insert.Bind(19, start.SlotName);
}

void BindEnd(SqliteStatement& update, const JobEndRow& end) {
    update.Bind(1, end.FinishedAt);
    update.Bind(2, end.Result);
    update.Bind(3, static_cast<int64_t>(end.LastStatus));
    update.Bind(4, end.Message);
    update.Bind(5, static_cast<int64_t>(end.BlocksWritten));
    update.Bind(6, static_cast<int64_t>(end.Retries));
    update.Bind(7, end.Seconds);
}

}  // namespace

HistoryRow ReadHistoryRow(const SqliteStatement& select) {
    HistoryRow row;
    row.Id = select.Integer(0);
    JobStartRow& start = row.Start;
    start.StartedAt = select.Text(1);
    start.Station = select.Text(2);
    start.ProgramVersion = select.Text(3);
    start.Source = select.Text(4);
    start.Serial = select.Text(5);
    start.DeviceFirmware = select.Text(6);
    start.BootLoader = select.Text(7);
    start.PartId = static_cast<uint32_t>(select.Integer(8));
    start.SectorMap = select.Text(9);
    start.ImageLabel = select.Text(10);
    start.ImageDate = select.Text(11);
    start.ImageLength = static_cast<uint32_t>(select.Integer(12));
    start.ImageChecksum = static_cast<uint16_t>(select.Integer(13));
    start.PayloadSha256 = select.Text(14);
    start.JobId = select.Text(22);
    start.Operator = select.Text(23);
    start.Lot = select.Text(24);
    start.Slot = select.Text(25);
    start.SlotName = select.Text(26);
    if (!select.IsNull(15)) {
        JobEndRow end;
        end.FinishedAt = select.Text(15);
        end.Result = select.Text(16);
        end.LastStatus = static_cast<int32_t>(select.Integer(17));
        end.Message = select.Text(18);
        end.BlocksWritten = static_cast<uint32_t>(select.Integer(19));
        end.Retries = static_cast<uint32_t>(select.Integer(20));
        end.Seconds = select.Real(21);
        row.End = end;
    }
    return row;
}

namespace {

// The columns as a reader selects them from a file it does not bring up to date: a column that a
// program older than this one did not make yet reads as empty. When the table cannot be looked
// at, all of them, so that the query itself reports why.
std::string ColumnsPresent(sqlite3* db) {
    std::set<std::string> present;
    SqliteStatement table(db, "SELECT name FROM pragma_table_info('jobs')");
    while (table.Ok() && table.Step() == SQLITE_ROW) {
        present.insert(table.Text(0));
    }
    if (present.empty()) {
        return kHistoryColumns;
    }
    std::string columns;
    std::stringstream wanted(kHistoryColumns);
    for (std::string name; std::getline(wanted, name, ',');) {
        name.erase(0, name.find_first_not_of(' '));
        columns +=
            (columns.empty() ? "" : ", ") + (present.count(name) != 0 ? name : "'' AS " + name);
    }
    return columns;
}

void BindOptional(SqliteStatement& statement, int index, const std::string& value) {
    if (!value.empty()) {
        statement.Bind(index, value);
    }
}

}  // namespace

HistoryOpen HistoryDb::Open(const std::string& path, const std::string& nowStamp) {
    HistoryOpen result;
    if (const std::optional<std::string> problem = HistoryPathProblem(path)) {
        result.Error = *problem;  // never opened: a FIFO would block the job that opens it
        return result;
    }
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, ignored);
    }
    Attempt attempt = OpenOnce(path);
    if (IsCorruptFile(attempt.Code)) {
        attempt.Db.reset();
        const std::string aside = AsideName(path, nowStamp);
        if (!MoveAside(path, aside, &result.Error)) {
            return result;
        }
        result.MovedAside = aside;
        attempt = OpenOnce(path);
    }
    if (attempt.Code != SQLITE_OK) {
        result.Error = attempt.Error;
        return result;
    }
    result.Db.reset(new HistoryDb(std::move(attempt.Db)));
    return result;
}

HistoryOpen HistoryDb::OpenForReading(const std::string& path) {
    HistoryOpen result;
    if (const std::optional<std::string> problem = HistoryPathProblem(path)) {
        result.Error = *problem;
        return result;
    }
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) {
        result.Missing = true;
        result.Error = OperatorText(TextId::HistoryNotRecordedYet, {path});
        return result;
    }
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(ReadingName(path).c_str(), &raw,
                               SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    SqliteHandle db(raw);
    if (code == SQLITE_OK) {
        sqlite3_busy_timeout(raw, kHistoryBusyTimeoutMs);
        const HistoryFileCheck check = CheckWhileBusy(raw, path);
        if (check.Kind == HistoryFileKind::Foreign) {
            result.Error = check.Reason;
            return result;
        }
        if (check.Kind == HistoryFileKind::Empty) {
            result.Error = path + ": not a history file (it has no jobs table)";
            return result;
        }
        code = check.Kind == HistoryFileKind::Unreadable ? check.Code : SQLITE_OK;
    }
    if (code != SQLITE_OK) {
        result.Error = FailureText(path, raw, code);
        return result;
    }
    result.Db.reset(new HistoryDb(std::move(db)));
    result.Db->columns_ = ColumnsPresent(raw);
    return result;
}

bool HistoryDb::Fail(std::string* error, const std::string& what) {
    const int primary = sqlite3_errcode(db_.get()) & 0xFF;
    lastFailureBusy_ = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    if (error != nullptr) {
        *error = what + ": " + SqliteError(db_.get());
    }
    return false;
}

void HistoryDb::SetBusyWait(std::chrono::milliseconds wait) {
    sqlite3_busy_timeout(db_.get(), static_cast<int>(wait.count()));
}

std::optional<int64_t> HistoryDb::Start(const JobStartRow& start, std::string* error) {
    SqliteStatement insert(db_.get(), kInsertStart);
    if (!insert.Ok()) {
        Fail(error, "history row not started");
        return std::nullopt;
    }
    BindStart(insert, start);
    if (insert.Step() != SQLITE_DONE) {
        Fail(error, "history row not started");
        return std::nullopt;
    }
    return sqlite3_last_insert_rowid(db_.get());
}

bool HistoryDb::Finish(int64_t id, const JobEndRow& end, std::string* error) {
    SqliteStatement update(db_.get(), kUpdateEnd);
    if (!update.Ok()) {
        return Fail(error, "history row not finished");
    }
    BindEnd(update, end);
    update.Bind(8, id);
    if (update.Step() != SQLITE_DONE) {
        return Fail(error, "history row not finished");
    }
    return true;
}

bool HistoryDb::Record(const JobStartRow& start, const JobEndRow& end, std::string* error) {
    if (ExecuteSql(db_.get(), "BEGIN IMMEDIATE") != SQLITE_OK) {
        return Fail(error, "history row not recorded");
    }
    const std::optional<int64_t> id = Start(start, error);
    if (!id.has_value() || !Finish(*id, end, error)) {
        ExecuteSql(db_.get(), "ROLLBACK");
        return false;
    }
    return ExecuteSql(db_.get(), "COMMIT") == SQLITE_OK || Fail(error, "history row not recorded");
}

std::optional<std::vector<HistoryRow>> HistoryDb::Query(const HistoryFilter& filter,
                                                        std::string* error) {
    SqliteStatement select(db_.get(), SelectStatement(columns_));
    if (!select.Ok()) {
        Fail(error, "history not read");
        return std::nullopt;
    }
    BindOptional(select, 1, filter.Serial);
    BindOptional(select, 2, filter.Since);
    BindOptional(select, 3, filter.Until);
    BindOptional(select, 4, filter.Result);
    BindOptional(select, 7, filter.Slot);
    select.Bind(5, static_cast<int64_t>(filter.Limit));
    if (!filter.Serial.empty() && filter.SerialNumber.has_value()) {
        select.Bind(6, *filter.SerialNumber);
    }
    std::vector<HistoryRow> rows;
    int code = SQLITE_ROW;
    while ((code = select.Step()) == SQLITE_ROW) {
        rows.push_back(ReadHistoryRow(select));
    }
    if (code != SQLITE_DONE) {
        Fail(error, "history not read");
        return std::nullopt;
    }
    return rows;
}

}  // namespace korvalin
