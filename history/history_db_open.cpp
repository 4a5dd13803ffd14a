// Opening the history file: its checks, its migrations, a corrupt file moved aside, and the
// read-only open of a file another program may still be writing.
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
#include "text/render.h"

namespace korvalin {
namespace {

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

}  // namespace korvalin
