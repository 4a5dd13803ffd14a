// The exit code from the devices' outcomes.
#include "cli/run_summary.h"

#include <algorithm>

namespace korvalin::cli {

namespace {

bool Any(const std::vector<DeviceOutcome>& outcomes, DeviceResult result) {
    return std::any_of(outcomes.begin(), outcomes.end(),
                       [result](const DeviceOutcome& outcome) { return outcome.Result == result; });
}

}  // namespace

ExitCode DevicesExitCode(const std::vector<DeviceOutcome>& outcomes, bool jobsCutShort) {
    if (jobsCutShort) {
        return ExitCode::Interrupted;
    }
    if (outcomes.empty()) {
        return ExitCode::NoDevice;
    }
    if (Any(outcomes, DeviceResult::Failed)) {
        return ExitCode::DeviceFailed;
    }
    if (Any(outcomes, DeviceResult::Refused)) {
        return ExitCode::ImageRefused;
    }
    return ExitCode::Ok;
}

}  // namespace korvalin::cli
