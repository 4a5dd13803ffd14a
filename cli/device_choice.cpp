// The station's options from the command line; a refused choice as an exit code.
#include "cli/device_choice.h"

#include "history/history_row.h"

namespace korvalin::cli {

StationOptions StationOptionsOf(const CliOptions& options) {
    StationOptions station;
    station.Action =
        options.Action == Command::Write ? StationAction::Write : StationAction::Identify;
    station.Serial = options.Serial;
    station.All = options.All;
    station.Wait = options.Wait;
    station.CheckVersion = !options.DontCheckVersion;
    station.Source = kSourceCli;
    return station;
}

ExitCode ChoiceExitCode(bool severalDevices) {
    return severalDevices ? ExitCode::Usage : ExitCode::NoDevice;
}

}  // namespace korvalin::cli
