// A korvalin-cli built without the history (KORVALIN_WITH_HISTORY off): jobs are not recorded
// and the history subcommand says so.
#include <ostream>

#include "central/job_recording.h"
#include "cli/cli_station_file.h"
#include "cli/history_command.h"
#include "text/render.h"

namespace korvalin {

std::unique_ptr<IJobRecord> OpenJobRecord(const JobRecordSetup& /*setup*/) {
    return std::make_unique<NullJobRecord>();
}

}  // namespace korvalin

namespace korvalin::cli {

std::string ApplyStationFile(CliOptions& options) {
    return options.StationFile.empty() ? std::string() : OperatorText(TextId::HistoryNotBuilt);
}

ExitCode RunHistoryCommand(const CliOptions& /*options*/, std::ostream& /*out*/,
                           std::ostream& err) {
    err << "korvalin-cli: " << OperatorText(TextId::HistoryNotBuilt) << '\n';
    return ExitCode::Usage;
}

}  // namespace korvalin::cli
