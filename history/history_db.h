// The history database: opening (with its schema brought up to date), writing a job's row in two
// steps, and reading rows back. Errors are results; nothing here throws for a database fault.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/history_row.h"
#include "history/sqlite_statement.h"

namespace korvalin {

// How long a write waits for another process's write to end before it gives up. Writes are
// short (one row), so this is reached only when something holds the file far longer.
inline constexpr int kHistoryBusyTimeoutMs = 1000;

// Which rows a query returns, newest first. Empty fields do not filter.
struct HistoryFilter {
    std::string Serial;
    std::string Since;  // started_at >= Since (time stamps compare as text)
    std::string Until;  // started_at < Until
    std::string Result;
    int Limit = -1;  // negative: no limit
    // With Serial: also rows whose serial is this number in digits ("00123" for 123).
    std::optional<int64_t> SerialNumber;
};

class HistoryDb;

// The columns of a full row, as a SELECT lists them, and the row read from a statement that
// selected them (first column first).
extern const char* const kHistoryColumns;
HistoryRow ReadHistoryRow(const SqliteStatement& select);

// A batch of finished rows the central database does not hold yet, oldest first.
struct UnreportedRows {
    std::vector<HistoryRow> Rows;
    int64_t Waiting = 0;  // every finished row not reported nor set aside, this batch included
};

// Which unreported rows a batch takes: those after a row number, and the rows set aside as well
// (an explicit sync tries them again) or not.
struct UnreportedScope {
    int64_t AfterId = 0;
    bool WithSetAside = false;
};

// The upload's state in the file: finished rows that wait, and rows set aside.
struct UploadCounts {
    int64_t Waiting = 0;
    int64_t SetAside = 0;
};

// A row the central database refused for what it holds, and the server's words.
struct RefusedRow {
    int64_t Id = 0;
    std::string Reason;
};

struct HistoryOpen {
    std::unique_ptr<HistoryDb> Db;  // null when the file could not be used
    std::string Error;              // why, when Db is null
    std::string MovedAside;         // where a corrupt file was moved, when one was
};

class HistoryDb {
  public:
    // Opens or creates the file at path and brings its schema to this program's version. A file
    // that is not a database or is corrupt is renamed to "<path>.corrupt-<UTC time>" (never over
    // another file) and a fresh one is started. nowStamp names the moved file.
    static HistoryOpen Open(const std::string& path, const std::string& nowStamp);
    // Opens an existing file for queries only: nothing is created, migrated or moved aside, so a
    // missing, foreign or corrupt file is an error and stays as it is.
    static HistoryOpen OpenForReading(const std::string& path);

    // The first step: the new row's id, or nothing (error set).
    std::optional<int64_t> Start(const JobStartRow& start, std::string* error);
    // The second step on the row Start returned.
    bool Finish(int64_t id, const JobEndRow& end, std::string* error);
    // Both steps at once: a refusal.
    bool Record(const JobStartRow& start, const JobEndRow& end, std::string* error);
    // Rows matching filter, newest first; nothing (error set) when the query failed.
    std::optional<std::vector<HistoryRow>> Query(const HistoryFilter& filter, std::string* error);

    // How long a write waits for another process's write to end (kHistoryBusyTimeoutMs when
    // opened).
    void SetBusyWait(std::chrono::milliseconds wait);
    // The last failed write failed only because another process held the file: it may succeed
    // later.
    bool LastFailureWasBusy() const { return lastFailureBusy_; }
    // For the uploader (history/upload_rows.cpp): up to limit finished rows not yet reported,
    // and marking rows reported once the central database has committed them.
    std::optional<UnreportedRows> Unreported(int limit, std::string* error,
                                             const UnreportedScope& scope = {});
    bool MarkReported(const std::vector<int64_t>& ids, std::string* error);
    // Sets rows aside with the server's reason: they no longer hold back the rows after them.
    bool SetAside(const std::vector<RefusedRow>& rows, std::string* error);
    std::optional<UploadCounts> CountUpload(std::string* error);

  private:
    explicit HistoryDb(SqliteHandle db) : db_(std::move(db)) {}
    bool Fail(std::string* error, const std::string& what);
    // Runs sql once for each of count rows, bound by bind, in one write transaction.
    bool UpdateEach(const char* sql, size_t count,
                    const std::function<void(SqliteStatement&, size_t)>& bind, std::string* error);

    SqliteHandle db_;
    bool lastFailureBusy_ = false;
    // What Query selects: kHistoryColumns, or, in a file read as an older program left it, the
    // columns it lacks as empty texts.
    std::string columns_ = kHistoryColumns;
};

}  // namespace korvalin
