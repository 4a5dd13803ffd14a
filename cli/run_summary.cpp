// The exit code from the devices' outcomes.
#include "cli/run_summary.h"

#include <algorithm>

#include "cli/device_choice.h"

namespace korvalin::cli {

namespace {

// Turns a station's result into the command line's summary and exit code. SummaryOf settles runs
// that chose no device, translates the outcomes through ResultOf, and leaves the code to
// DevicesExitCode, which asks for the gravest result first.
bool Any(const std::vector<DeviceOutcome>& outcomes, DeviceResult result) {
    return std::any_of(outcomes.begin(), outcomes.end(),
                       [result](const DeviceOutcome& outcome) { return outcome.Result == result; });
}

// The station's enum needs its full name here, since plain DeviceResult means the command line's
// own.
DeviceResult ResultOf(korvalin::DeviceResult result) {
    switch (result) {
        case korvalin::DeviceResult::Written:
            return DeviceResult::Written;
        case korvalin::DeviceResult::Identified:
            return DeviceResult::Identified;
        case korvalin::DeviceResult::Refused:
            return DeviceResult::Refused;
        case korvalin::DeviceResult::Failed:
        case korvalin::DeviceResult::Stopped:
            break;
    }
    return DeviceResult::Failed;
}

}  // namespace

ExitCode DevicesExitCode(const std::vector<DeviceOutcome>& outcomes, bool jobsCutShort) {
    // Tested before the empty check, so a run cut short with no outcomes is still Interrupted.
    if (jobsCutShort) {
        return ExitCode::Interrupted;
    }
    if (outcomes.empty()) {
        return ExitCode::NoDevice;
    }
    // Failure outranks refusal: one failed and two refused devices give DeviceFailed.
    if (Any(outcomes, DeviceResult::Failed)) {
        return ExitCode::DeviceFailed;
    }
    if (Any(outcomes, DeviceResult::Refused)) {
        return ExitCode::ImageRefused;
    }
    return ExitCode::Ok;
}

}  // namespace korvalin::cli

namespace korvalin::cli {

RunSummary SummaryOf(const StationSummary& station, Command action, bool wait) {
    RunSummary summary{action, {}, 0, ExitCode::Ok};
    if (station.PlugWatchFailed) {
        summary.Code = ExitCode::NoDevice;
        return summary;
    }
    if (station.NoDeviceChosen) {
        summary.Code = ChoiceExitCode(station.SeveralDevices);
        return summary;
    }
    for (const DeviceOutcomeValue& outcome : station.Outcomes) {
        summary.Outcomes.push_back({outcome.Serial, ResultOf(outcome.Result), outcome.Message});
    }
    // With no outcomes, a waiting run gives Ok, one without wait NoDevice, and one cut short
    // Interrupted either way.
    const bool nothingYet = wait && summary.Outcomes.empty();
    summary.Code = nothingYet && !station.CutShort
                       ? ExitCode::Ok
                       : DevicesExitCode(summary.Outcomes, station.CutShort);
    return summary;
}

}  // namespace korvalin::cli
