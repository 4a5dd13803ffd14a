// The history file's side of the upload: the rows that wait, and their reported mark.
#include <sqlite3.h>

#include "history/history_db.h"

namespace korvalin {
namespace {

// Only a finished job's row goes up: its end would otherwise never reach the server, since the
// server keeps the first copy it receives.
const std::string kSelectUnreported = std::string("SELECT ") + kHistoryColumns +
                                      " FROM jobs WHERE reported = 0 AND finished_at IS NOT NULL "
                                      "ORDER BY id LIMIT ?1";
constexpr const char* kCountUnreported =
    "SELECT count(*) FROM jobs WHERE reported = 0 AND finished_at IS NOT NULL";
constexpr const char* kMarkReported = "UPDATE jobs SET reported = 1 WHERE id = ?1";

}  // namespace

std::optional<UnreportedRows> HistoryDb::Unreported(int limit, std::string* error) {
    // One read transaction, so that the count and the batch agree.
    if (ExecuteSql(db_.get(), "BEGIN") != SQLITE_OK) {
        Fail(error, "history not read");
        return std::nullopt;
    }
    UnreportedRows result;
    SqliteStatement count(db_.get(), kCountUnreported);
    SqliteStatement select(db_.get(), kSelectUnreported);
    bool ok = count.Ok() && select.Ok() && count.Step() == SQLITE_ROW;
    if (ok) {
        result.Waiting = count.Integer(0);
        select.Bind(1, static_cast<int64_t>(limit));
        int code = SQLITE_ROW;
        while ((code = select.Step()) == SQLITE_ROW) {
            result.Rows.push_back(ReadHistoryRow(select));
        }
        ok = code == SQLITE_DONE;
    }
    if (!ok) {
        Fail(error, "history not read");
    }
    ExecuteSql(db_.get(), ok ? "COMMIT" : "ROLLBACK");
    return ok ? std::optional(std::move(result)) : std::nullopt;
}

bool HistoryDb::MarkReported(const std::vector<int64_t>& ids, std::string* error) {
    if (ExecuteSql(db_.get(), "BEGIN IMMEDIATE") != SQLITE_OK) {
        return Fail(error, "history not marked");
    }
    SqliteStatement mark(db_.get(), kMarkReported);
    bool ok = mark.Ok();
    for (size_t i = 0; ok && i < ids.size(); ++i) {
        mark.Reset();
        mark.Bind(1, ids[i]);
        ok = mark.Step() == SQLITE_DONE;
    }
    if (!ok) {
        Fail(error, "history not marked");
        ExecuteSql(db_.get(), "ROLLBACK");
        return false;
    }
    return ExecuteSql(db_.get(), "COMMIT") == SQLITE_OK || Fail(error, "history not marked");
}

}  // namespace korvalin
