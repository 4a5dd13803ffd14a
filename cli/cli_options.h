// The command line of korvalin-cli: its subcommands and switches, parsed with CLI11.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace korvalin::cli {

enum class Command { List, Identify, Write, History };

// What history does: list rows, upload the waiting ones now, or make the central tables.
enum class HistoryAction { Query, Sync, InitCentral };

struct CliOptions {
    Command Action = Command::List;
    std::string ImagePath;              // write only
    std::optional<std::string> Serial;  // --serial: the number the window shows or the listed text
    bool All = false;                   // --all: every matching device
    bool Wait = false;                  // --wait: station mode, write each device as it is plugged
    bool DontCheckVersion = false;      // --dontcheckversion: skip the generation rule
    bool Json = false;                  // --json: JSON lines on stdout
    bool Simulate = false;              // --simulate: the simulated bench instead of the bridge
    // history only: the span as stored time stamps (empty: open), the result, the row count
    // (-1: every row), CSV instead of a table.
    std::string Since;
    std::string Until;
    std::string Result;
    int Limit = -1;
    bool Csv = false;
    // history: the central database instead of the station's file, and its extra filters.
    HistoryAction HistoryStep = HistoryAction::Query;
    bool Central = false;
    std::string Station;
    std::string Slot;
    // write: who runs the station and the lot, recorded in every job's row.
    std::string Operator;
    std::string Lot;
    // write and history: --station-file, the station file (korvalin-station.ini) to take the
    // station's name, operator, lot and central database from; empty: none.
    std::string StationFile;
    // Read from that file before the command runs: the station's name in the rows (empty:
    // KORVALIN_STATION, else the host name) and its central database (unset: the usual setting).
    std::string StationName;
    std::optional<std::string> StationCentral;
};

// The options, or the exit code to end with at once: 0 after --help (printed to out), 2 after a
// usage error (the message and a pointer to --help printed to err).
struct ParsedCommandLine {
    std::optional<CliOptions> Options;
    int ExitCode = 0;
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                   std::ostream& err);

}  // namespace korvalin::cli
