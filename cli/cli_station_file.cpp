// Reading the station file for korvalin-cli.
#include "cli/cli_station_file.h"

#include "central/central_config.h"
#include "history/job_history.h"
#include "station_view/station_file.h"

namespace korvalin::cli {

// Fills the options from the named station file only once the read has given a config, so a
// refused file leaves them untouched and its error goes back to the caller.
std::string ApplyStationFile(CliOptions& options) {
    if (options.StationFile.empty()) {
        return {};
    }
    const StationFileResult read =
        LoadStationFile(options.StationFile, true, DefaultStationName(), CheckCentralConnection);
    if (!read.Config.has_value()) {
        return read.Error;
    }
    const StationConfig& station = *read.Config;
    options.StationName = station.Name;
    options.StationCentral = station.Central;
    // The command line wins here, while name and central are overwritten unconditionally.
    if (options.Operator.empty()) {
        options.Operator = station.Operator;
    }
    if (options.Lot.empty()) {
        options.Lot = station.Lot;
    }
    return {};
}

}  // namespace korvalin::cli
