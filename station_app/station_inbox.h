// The station's events handed from its thread to the window's: the station thread only appends
// under a short lock and never waits for the window; the window takes the whole batch on its
// timer. A bar's move replaces the same device's earlier move still waiting (latest value only).
#pragma once

#include <mutex>
#include <vector>

#include "station_view/station_event.h"

namespace korvalin {

class StationInbox final : public IStationEvents {
  public:
    // Everything that arrived since the last call, in order.
    std::vector<StationEvent> Take();

    void Attached(const AttachedDevice& device) override;
    void TurnStarted(const AttachedDevice& device) override;
    void Identified(const DeviceIdentity& identity) override;
    void Refused(const Refusal& refusal) override;
    void JobStarted(const JobStartValue& started) override;
    void Progress(const JobProgressValue& progress) override;
    void LogLine(const JobLogLine& line) override;
    void Warning(const std::string& serial, const std::string& slot,
                 const std::string& text) override;
    void Outcome(const DeviceOutcomeValue& outcome) override;
    void Detached(const std::string& serial, const std::string& slot) override;
    void Interrupted(int count) override;
    void RunError(const std::string& message) override;
    void RunWarning(const std::string& message) override;

  private:
    void Put(StationEvent event);

    std::mutex mutex_;
    std::vector<StationEvent> events_;
};

}  // namespace korvalin
