// The station's events as korvalin-cli's output events.
#include "cli/station_output.h"

namespace korvalin::cli {

namespace {

// The reason as the JSON output names it.
std::string MapReasonName(const std::optional<SectorMapReason>& reason) {
    if (!reason) {
        return {};
    }
    switch (*reason) {
        case SectorMapReason::PartId:
            return "part_id";
        case SectorMapReason::SuffixNoPartId:
            return "suffix_no_part_id";
        case SectorMapReason::SuffixUnknownPartId:
            return "suffix_unknown_part_id";
    }
    return {};
}

}  // namespace

cli::DeviceIdentity IdentityEvent(const korvalin::DeviceIdentity& identity) {
    cli::DeviceIdentity event;
    event.Serial = identity.Serial;
    event.Firmware = identity.Firmware;
    event.Loader = identity.Loader;
    event.PartId = identity.PartId;
    event.SectorMap = identity.SectorMap;
    event.LoaderStarted = identity.LoaderStarted;
    event.SectorMapReason = MapReasonName(identity.MapReason);
    return event;
}

void StationOutput::TurnStarted(const AttachedDevice& device) {
    output_.DeviceFound({device.Serial, device.Location});
}

void StationOutput::Identified(const korvalin::DeviceIdentity& identity) {
    output_.Identified(IdentityEvent(identity));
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
