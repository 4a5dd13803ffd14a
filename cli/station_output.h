// The station's events as korvalin-cli's output events.
#pragma once

#include "cli/cli_options.h"
#include "cli/run_events.h"
#include "station/station_event.h"

namespace korvalin::cli {

// Passes each station event on to output as the command line shows it; the devices' attaching
// and detaching, the jobs' starts and their log lines are not shown.
class StationOutput {
  public:
    StationOutput(IRunOutput& output, Command action) : output_(output), action_(action) {}

    void Show(const StationEvent& event);

  private:
    void Outcome(const DeviceOutcomeValue& outcome);
    void RunMessageShown(const RunMessage& message);

    IRunOutput& output_;
    Command action_;
};

}  // namespace korvalin::cli
