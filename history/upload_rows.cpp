// The history file's side of the upload: the rows that wait, their reported mark, and the rows
// the central database refused, set aside.
#include <sqlite3.h>

#include "history/history_db.h"

namespace korvalin {
namespace {

// Only a finished job's row goes up: its end would otherwise never reach the server, since the
// server keeps the first copy it receives. A row set aside goes up only when asked for.
const std::string kSelectUnreported =
    std::string("SELECT ") + kHistoryColumns +
    " FROM jobs WHERE reported = 0 AND finished_at IS NOT NULL AND id > ?2 "
    "AND (?3 OR upload_refused IS NULL) ORDER BY id LIMIT ?1";
constexpr const char* kCountUnreported =
    "SELECT count(*) FILTER (WHERE upload_refused IS NULL), "
    "count(*) FILTER (WHERE upload_refused IS NOT NULL) "
    "FROM jobs WHERE reported = 0 AND finished_at IS NOT NULL";
constexpr const char* kMarkReported =
    "UPDATE jobs SET reported = 1, upload_refused = NULL WHERE id = ?1";
constexpr const char* kSetAside = "UPDATE jobs SET upload_refused = ?2 WHERE id = ?1";

}  // namespace

std::optional<UnreportedRows> HistoryDb::Unreported(int limit, std::string* error,
                                                    const UnreportedScope& scope) {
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
        select.Bind(2, scope.AfterId);
        select.Bind(3, static_cast<int64_t>(scope.WithSetAside ? 1 : 0));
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

std::optional<UploadCounts> HistoryDb::CountUpload(std::string* error) {
    SqliteStatement count(db_.get(), kCountUnreported);
    if (!count.Ok() || count.Step() != SQLITE_ROW) {
        Fail(error, "history not read");
        return std::nullopt;
    }
    return UploadCounts{count.Integer(0), count.Integer(1)};
}

bool HistoryDb::MarkReported(const std::vector<int64_t>& ids, std::string* error) {
    return UpdateEach(
        kMarkReported, ids.size(),
        [&ids](SqliteStatement& mark, size_t i) { mark.Bind(1, ids[i]); }, error);
}

bool HistoryDb::SetAside(const std::vector<RefusedRow>& rows, std::string* error) {
    return UpdateEach(
        kSetAside, rows.size(),
        [&rows](SqliteStatement& aside, size_t i) {
            aside.Bind(1, rows[i].Id);
            aside.Bind(2, rows[i].Reason);
        },
        error);
}

bool HistoryDb::UpdateEach(const char* sql, size_t count,
                           const std::function<void(SqliteStatement&, size_t)>& bind,
                           std::string* error) {
    if (ExecuteSql(db_.get(), "BEGIN IMMEDIATE") != SQLITE_OK) {
        return Fail(error, "history not marked");
    }
    SqliteStatement update(db_.get(), sql);
    bool ok = update.Ok();
    for (size_t i = 0; ok && i < count; ++i) {
        update.Reset();
        bind(update, i);
        ok = update.Step() == SQLITE_DONE;
    }
    if (!ok) {
        Fail(error, "history not marked");
        ExecuteSql(db_.get(), "ROLLBACK");
        return false;
    }
    return ExecuteSql(db_.get(), "COMMIT") == SQLITE_OK || Fail(error, "history not marked");
}

}  // namespace korvalin
