// The central database's tables as a list of migrations with a schema version, applied by
// korvalin-cli history init-central: once, under a lock, so that running it again or from two
// stations at once changes nothing more.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "central/central_connection.h"

namespace korvalin {

inline constexpr const char* kCentralJobsTable = "korvalin_jobs";

// Step N takes the server from schema version N to N + 1; a released step is never changed.
std::span<const std::string_view> CentralMigrations();
int CentralSchemaVersion();

// Creates or brings the tables and indexes up to this program's version; the version now in
// force, or nothing with fault set. A server made by a newer program is left alone (NewerSchema),
// and so is a korvalin_jobs table that another program made (NotOurs). Bringing up a database
// that holds a schema already goes step by step over its rows, which may take minutes: onStep
// hears of each step (from, to) before it runs.
using MigrationStepHeard = std::function<void(int from, int to)>;
std::optional<int> InitCentral(CentralConnection& connection, CentralFault* fault,
                               const MigrationStepHeard& onStep = {});

// Before any row is sent or read: true when the server's tables are ours and at this program's
// schema version. Else fault: no tables or an older version (TableMissing: run init-central), a
// korvalin_jobs table without our korvalin_schema (NotOurs), a newer version (NewerSchema).
bool CheckCentralSchema(CentralConnection& connection, CentralFault* fault);

// init-central's steps may rebuild a large table: they get longer than an upload's statement.
// Counting the yields of 10,000,000 jobs took about 4 minutes; an hour leaves room for many
// years of a line.
inline constexpr CentralBounds kMigrationBounds{std::chrono::milliseconds(5000),
                                                std::chrono::hours(1)};

}  // namespace korvalin
