// The station's events as korvalin-cli's output events.
#pragma once

#include "cli/cli_options.h"
#include "cli/run_events.h"
#include "station/station_events.h"

namespace korvalin::cli {

// Passes each station event on to output as the command line shows it; the devices' attaching
// and detaching and the jobs' log lines are not shown.
class StationOutput final : public IStationEvents {
  public:
    StationOutput(IRunOutput& output, Command action) : output_(output), action_(action) {}

    void Attached(const AttachedDevice& /*device*/) override {}
    void TurnStarted(const AttachedDevice& device) override;
    void Identified(const DeviceIdentity& identity) override;
    void Refused(const Refusal& refusal) override;
    void JobStarted(const JobStartValue& /*started*/) override {}
    void Progress(const JobProgressValue& progress) override;
    void LogLine(const JobLogLine& /*line*/) override {}
    void Warning(const std::string& serial, const std::string& slot,
                 const std::string& text) override;
    void Outcome(const DeviceOutcomeValue& outcome) override;
    void Detached(const std::string& /*serial*/, const std::string& /*slot*/) override {}
    void Interrupted(int count) override { output_.Interrupted(count); }
    void RunError(const std::string& message) override { output_.Error(message); }
    void RunWarning(const std::string& message) override { output_.RunWarning(message); }

  private:
    IRunOutput& output_;
    Command action_;
};

}  // namespace korvalin::cli
