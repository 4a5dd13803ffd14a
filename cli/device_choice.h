// The station's options from the command line, and a refused choice of devices as an exit code.
#pragma once

#include "cli/cli_options.h"
#include "cli/exit_codes.h"
#include "station/station_options.h"

namespace korvalin::cli {

// The station's options for identify and write: --serial, --all, --wait, --dontcheckversion.
StationOptions StationOptionsOf(const CliOptions& options);

// The exit code of a refused choice: several devices is a usage error, none is NoDevice.
ExitCode ChoiceExitCode(bool severalDevices);

}  // namespace korvalin::cli
