// A thin owner of SQLite handles: the connection and one prepared statement with bound values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace korvalin {

struct SqliteCloser {
    void operator()(sqlite3* db) const;
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// One statement; values are always bound, never spliced into the SQL text.
class SqliteStatement {
  public:
    SqliteStatement(sqlite3* db, const std::string& sql);  // Ok() false when it did not prepare
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool Ok() const { return statement_ != nullptr; }
    // Parameters are numbered from 1, as in SQLite.
    void Bind(int index, const std::string& text);
    void Bind(int index, int64_t number);
    void Bind(int index, double number);
    // SQLITE_ROW, SQLITE_DONE or the error code.
    int Step();
    // Ready to step again, the bound values cleared.
    void Reset();

    bool IsNull(int column) const;
    std::string Text(int column) const;
    int64_t Integer(int column) const;
    double Real(int column) const;

  private:
    sqlite3_stmt* statement_ = nullptr;
};

// Runs SQL without results; SQLITE_OK or the error code.
int ExecuteSql(sqlite3* db, const std::string& sql);
// The connection's last error text.
std::string SqliteError(sqlite3* db);
// The text of a failure with code: the connection's message while it still describes the failure
// (a ROLLBACK after it resets the message to "not an error"), else SQLite's text for the code;
// followed by the system's reason when a system call failed ("database or disk is full (No space
// left on device)").
std::string SqliteError(sqlite3* db, int code);

}  // namespace korvalin
