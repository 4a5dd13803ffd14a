// The history file read back in the tests with SQLite's own calls, apart from the program's
// history code: each row as column name to text (nothing for NULL).
#pragma once

#include <sqlite3.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvalin::test {

using SqlRow = std::map<std::string, std::optional<std::string>>;

// The rows sql returns from the file at path; a file that cannot be read gives no rows and an
// error text.
inline std::vector<SqlRow> SqlRows(const std::string& path, const std::string& sql,
                                   std::string* error = nullptr) {
    std::vector<SqlRow> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        if (error != nullptr) {
            *error = db != nullptr ? sqlite3_errmsg(db) : "cannot open";
        }
        sqlite3_close(db);
        return rows;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            SqlRow row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                row[sqlite3_column_name(statement, i)] =
                    text == nullptr
                        ? std::nullopt
                        : std::optional<std::string>(reinterpret_cast<const char*>(text));
            }
            rows.push_back(std::move(row));
        }
    } else if (error != nullptr) {
        *error = sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

}  // namespace korvalin::test
