// SQLite handles closed and finalized by their owners.
#include "history/sqlite_statement.h"

#include <sqlite3.h>

#include <cstring>

namespace korvalin {

// Wraps a SQLite connection and prepared statements so that destructors release them, and turns
// result codes into text. A statement is prepared on construction, then bound, stepped and read
// column by column, and reset before it is bound for another run. sqlite3_close_v2 accepts a
// connection whose statements are still open and frees it once the last is finalized.
void SqliteCloser::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

void SqliteStatement::Bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may be gone before Step.
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

void SqliteStatement::Bind(int index, int64_t number) {
    sqlite3_bind_int64(statement_, index, number);
}

void SqliteStatement::Bind(int index, double number) {
    sqlite3_bind_double(statement_, index, number);
}

int SqliteStatement::Step() {
    return statement_ == nullptr ? SQLITE_MISUSE : sqlite3_step(statement_);
}

void SqliteStatement::Reset() {
    sqlite3_reset(statement_);
    // sqlite3_reset keeps the bound values; clearing them makes a parameter left unbound NULL
    // instead of the previous run's value.
    sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::string SqliteStatement::Text(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    // Asked for after the text, so that it counts the UTF-8 bytes just returned; using it keeps
    // embedded zeros.
    const int length = sqlite3_column_bytes(statement_, column);
    return text == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

int64_t SqliteStatement::Integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::Real(int column) const {
    return sqlite3_column_double(statement_, column);
}

int ExecuteSql(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

std::string SqliteError(sqlite3* db) {
    return sqlite3_errmsg(db);
}

std::string SqliteError(sqlite3* db, int code) {
    const bool current = db != nullptr && sqlite3_extended_errcode(db) == code;
    std::string text = current ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    // The low byte is the primary code: SQLITE_IOERR_WRITE, 778, gives 10, SQLITE_IOERR.
    const int primary = code & 0xFF;
    const bool fromSystem =
        primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL;
    const int system = db != nullptr && fromSystem ? sqlite3_system_errno(db) : 0;
    if (system != 0) {
        text += std::string(" (") + std::strerror(system) + ")";
    }
    return text;
}

}  // namespace korvalin
