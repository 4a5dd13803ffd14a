// The history's schema as a list of migrations: step N takes a file from user_version N to N + 1.
#pragma once

#include <span>
#include <string_view>

namespace korvalin {

// Index 0 creates the jobs table (schema version 1); index 1 adds the indexes (version 2); index 2
// adds the job id, operator, lot and the reported mark (version 3); index 3 adds the slot
// (version 4); index 4 adds the central database's refusal of a row (version 5).
std::span<const std::string_view> HistoryMigrations();
// The version this program writes: the number of migrations.
int HistorySchemaVersion();

}  // namespace korvalin
