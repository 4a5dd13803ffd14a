// korvalin-cli's switches for the central history: history sync, history init-central, history
// --central with --station and --slot, and write's --operator and --lot.
#pragma once

#include "cli/cli_options.h"

namespace CLI {
class App;
}

namespace korvalin::cli {

struct CentralSubcommands {
    CLI::App* Sync = nullptr;
    CLI::App* InitCentral = nullptr;
};

CentralSubcommands AddCentralHistory(CLI::App& history, CliOptions& options);
void AddOperatorAndLot(CLI::App& write, CliOptions& options);
// After parsing: which history step the command line chose.
void ApplyCentralSubcommands(const CentralSubcommands& central, CliOptions& options);

}  // namespace korvalin::cli
