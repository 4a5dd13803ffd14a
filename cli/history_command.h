// korvalin-cli history: the recorded jobs, newest first, as a table, CSV or JSON lines.
#pragma once

#include <iosfwd>

#include "cli/cli_options.h"
#include "cli/exit_codes.h"
#include "history/history_db.h"

namespace korvalin::cli {

// Reads the history file (KORVALIN_HISTORY, or where the window and the writer keep it) without
// changing it; rows go to out, a fault to err. A build without the history says so and ends
// with the usage code.
ExitCode RunHistoryCommand(const CliOptions& options, std::ostream& out, std::ostream& err);

}  // namespace korvalin::cli

namespace korvalin::cli {

// The options as the history's query: a serial in digits also finds the same number written
// with leading zeros, as --serial does for write.
HistoryFilter HistoryFilterOf(const CliOptions& options);

}  // namespace korvalin::cli
