// What a history path holds before and after SQLite opens it: a folder, a FIFO or a device is
// named as what it is and never opened; a database of another program is told apart from ours
// (marked by its application id, or, from before the mark, by our jobs table) and left alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;

namespace korvalin {

// PRAGMA application_id of every history file: "KRVL".
inline constexpr int32_t kHistoryApplicationId = 0x4B52564C;

// Why path cannot hold a history, when something other than a regular file is there (a folder,
// a FIFO, a socket, a device); nothing when it is a regular file or nothing is there.
std::optional<std::string> HistoryPathProblem(const std::string& path);

enum class HistoryFileKind {
    Empty,    // no table yet: a new file, ours to fill
    Ours,     // marked with our application id, or our jobs table from before the mark
    Foreign,  // another program's database: never changed
    Unreadable,
};

struct HistoryFileCheck {
    HistoryFileKind Kind = HistoryFileKind::Unreadable;
    bool Marked = false;  // Ours: the application id is set already
    std::string Reason;   // Foreign: what shows it is not ours
    int Code = 0;         // Unreadable: SQLite's code
};

// Looks at the open file's application id and tables; changes nothing.
HistoryFileCheck CheckHistoryFile(sqlite3* db, const std::string& path);

}  // namespace korvalin
