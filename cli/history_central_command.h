// korvalin-cli history on the central database: sync, init-central, and --central queries.
#pragma once

#include <iosfwd>

#include "cli/cli_options.h"
#include "cli/exit_codes.h"

namespace korvalin::cli {

// The database named by the station file's central (--station-file), else by KORVALIN_CENTRAL or
// the settings file's central =. Not configured, or a
// connection string that is refused: the usage code. Not reachable or not usable:
// CentralUnavailable, after the operator's line on err (sync still says what waits).
ExitCode RunCentralHistoryCommand(const CliOptions& options, std::ostream& out, std::ostream& err);

}  // namespace korvalin::cli
