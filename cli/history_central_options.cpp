// The central history's switches, added to the history and write subcommands.
#include "cli/history_central_options.h"

#include <CLI/CLI.hpp>

#include "text/render.h"

namespace korvalin::cli {

// Binds the central history's switches to fields of CliOptions through CLI11 and turns the parsed
// result into a history step. AddCentralHistory returns the two subcommand pointers; the caller
// keeps them through parsing and then gives them to ApplyCentralSubcommands, because parsed() says
// nothing useful earlier.
CentralSubcommands AddCentralHistory(CLI::App& history, CliOptions& options) {
    CLI::Option* central =
        history.add_flag("--central", options.Central, OperatorText(TextId::HelpCentral));
    history.add_option("--station", options.Station, OperatorText(TextId::HelpStation))
        ->needs(central);
    // The station's own file and the central table alike.
    history.add_option("--slot", options.Slot, OperatorText(TextId::HelpSlot));
    CentralSubcommands subcommands;
    subcommands.Sync = history.add_subcommand("sync", OperatorText(TextId::HelpSync));
    subcommands.InitCentral =
        history.add_subcommand("init-central", OperatorText(TextId::HelpInitCentral));
    // Zero must be allowed, since history without a subcommand is the plain query; sync and
    // init-central together are refused.
    history.require_subcommand(0, 1);
    return subcommands;
}

void AddOperatorAndLot(CLI::App& write, CliOptions& options) {
    write.add_option("--operator", options.Operator, OperatorText(TextId::HelpOperator));
    write.add_option("--lot", options.Lot, OperatorText(TextId::HelpLot));
}

void ApplyCentralSubcommands(const CentralSubcommands& central, CliOptions& options) {
    // Both pointers are dereferenced unchecked, so a default-made CentralSubcommands must not get
    // here.
    options.HistoryStep = central.Sync->parsed()          ? HistoryAction::Sync
                          : central.InitCentral->parsed() ? HistoryAction::InitCentral
                                                          : HistoryAction::Query;
}

}  // namespace korvalin::cli
