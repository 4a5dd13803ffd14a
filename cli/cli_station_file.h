// korvalin-cli --station-file: the station file (korvalin-station.ini) of the station the program
// works for, read before the command runs.
#pragma once

#include <string>

#include "cli/cli_options.h"

namespace korvalin::cli {

// Reads the file options.StationFile names into options: the station's name and its central
// database, and its operator and lot where the command line gives none. Empty when it was read
// (or none is named), else the operator's message. A build without the history says so: the file
// only feeds the history.
std::string ApplyStationFile(CliOptions& options);

}  // namespace korvalin::cli
