// How a run's device outcomes become its exit code.
#pragma once

#include <vector>

#include "cli/run_events.h"
#include "station/station.h"

namespace korvalin::cli {

// After the devices were worked on: 130 when a second signal cut jobs short, else 4 when a device
// failed, else 1 when the image was refused for a device, else 0. An empty run (no device was
// worked on) is 3.
ExitCode DevicesExitCode(const std::vector<DeviceOutcome>& outcomes, bool jobsCutShort);

// The summary of a station's run of action: its outcomes and its exit code. A run with --wait
// that worked on no device and was not cut short ends well.
RunSummary SummaryOf(const StationSummary& station, Command action, bool wait);

}  // namespace korvalin::cli
