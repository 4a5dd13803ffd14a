// Telling a history file of ours from anything else at its path.
#include "history/history_file_check.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <string_view>

#include "history/sqlite_statement.h"
#include "text/render.h"

namespace korvalin {
namespace {

// The columns our jobs table has had since its first version; another program's jobs table
// lacks some of them.
constexpr std::array<std::string_view, 8> kJobsColumns = {
    "started_at", "station", "source", "serial", "image_label", "finished_at", "result", "message",
};

}  // namespace

// stat follows symbolic links, so a link to a folder is reported as a folder. Any failure of stat,
// not just a missing file, counts as no problem here and is left for the later open to run into.
std::optional<std::string> HistoryPathProblem(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) {
        return OperatorText(TextId::HistoryIsFolder, {path});
    }
    if (S_ISFIFO(info.st_mode)) {
        return OperatorText(TextId::HistoryIsFifo, {path});
    }
    return OperatorText(TextId::HistoryIsSpecialFile, {path});
}

// The tests run from the strongest evidence to the weakest: the mark, then whether the schema is
// empty, then the columns of jobs. A query that fails returns early with Kind still Unreadable and
// SQLite's code in Code.
HistoryFileCheck CheckHistoryFile(sqlite3* db, const std::string& path) {
    HistoryFileCheck check;
    SqliteStatement application(db, "PRAGMA application_id");
    int code = application.Step();
    if (code != SQLITE_ROW) {
        check.Code = code;
        return check;
    }
    // SQLite keeps this id as a signed 32-bit number, 0 when nobody set it, so 0 proves nothing
    // and the tables have to decide.
    const auto id = static_cast<int32_t>(application.Integer(0));
    if (id == kHistoryApplicationId) {
        check.Kind = HistoryFileKind::Ours;
        check.Marked = true;
        return check;
    }
    if (id != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(id));
        check.Kind = HistoryFileKind::Foreign;
        check.Reason = OperatorText(TextId::HistoryForeignApplication, {path, hex});
        return check;
    }
    // sqlite_master lists indexes, views and triggers too, so a file holding just a view is not
    // Empty.
    SqliteStatement tables(db, "SELECT count(*) FROM sqlite_master");
    code = tables.Step();
    if (code != SQLITE_ROW) {
        check.Code = code;
        return check;
    }
    if (tables.Integer(0) == 0) {
        check.Kind = HistoryFileKind::Empty;
        return check;
    }
    SqliteStatement columns(db, "SELECT name FROM pragma_table_info('jobs')");
    // Each name ends up between two commas, as in ",id,serial,". The search for ",serial," below
    // then cannot match part of a longer name such as serial_no.
    std::string found = ",";
    while ((code = columns.Step()) == SQLITE_ROW) {
        found += columns.Text(0) + ",";
    }
    if (code != SQLITE_DONE) {
        check.Code = code;
        return check;
    }
    // Foreign holds until every expected column has been found; the last step overturns it.
    check.Kind = HistoryFileKind::Foreign;
    if (found == ",") {
        check.Reason = OperatorText(TextId::HistoryForeignTables, {path});
        return check;
    }
    // Extra columns are ignored, so columns added by later migrations do not matter. The first one
    // missing is named in the reason.
    for (std::string_view column : kJobsColumns) {
        if (found.find("," + std::string(column) + ",") == std::string::npos) {
            check.Reason = OperatorText(TextId::HistoryForeignJobs, {path, std::string(column)});
            return check;
        }
    }
    check.Kind = HistoryFileKind::Ours;  // ours from before the mark; marked when next migrated
    return check;
}

}  // namespace korvalin
