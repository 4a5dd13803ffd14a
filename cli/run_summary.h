// How a run's device outcomes become its exit code.
#pragma once

#include <vector>

#include "cli/run_events.h"

namespace korvalin::cli {

// After the devices were worked on: 130 when a second signal cut jobs short, else 4 when a device
// failed, else 1 when the image was refused for a device, else 0. An empty run (no device was
// worked on) is 3.
ExitCode DevicesExitCode(const std::vector<DeviceOutcome>& outcomes, bool jobsCutShort);

}  // namespace korvalin::cli
