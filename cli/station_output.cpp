// The station's events as korvalin-cli's output events.
#include "cli/station_output.h"

namespace korvalin::cli {

void StationOutput::TurnStarted(const AttachedDevice& device) {
    output_.DeviceFound(device);
}

void StationOutput::Identified(const DeviceIdentity& identity) {
    output_.Identified(identity);
}

void StationOutput::Refused(const Refusal& refusal) {
    output_.Refused(refusal.Serial, refusal.Message);
}

void StationOutput::Progress(const JobProgressValue& progress) {
    output_.Progress(progress.Serial, progress.Percent, progress.Sector);
}

void StationOutput::Warning(const std::string& serial, const std::string& /*slot*/,
                            const std::string& text) {
    output_.Warning(serial, text);
}

// A write's device ends with its done event; one that failed before its job has no status (0)
// and no time. A refusal has said all already.
void StationOutput::Outcome(const DeviceOutcomeValue& outcome) {
    if (action_ != Command::Write || outcome.Result == korvalin::DeviceResult::Refused) {
        return;
    }
    const bool ok = outcome.Result == korvalin::DeviceResult::Written;
    output_.Done({outcome.Serial, ok, outcome.JobRan ? outcome.LastStatus : 0, outcome.Message,
                  outcome.JobRan ? outcome.Seconds : 0.0});
}

}  // namespace korvalin::cli
