// A front end without tiles (korvalin-cli write --wait) publishes its station's state too: this
// sink passes every station event on to the front end's own sink, keeps the tiles the station
// window would show, and hands their state to the job record after each event.
#pragma once

#include <chrono>
#include <mutex>

#include "central/station_state_row.h"
#include "history/job_record.h"
#include "image/container.h"
#include "station/station_events.h"
#include "station_view/station_board.h"

namespace korvalin {

// The header of a station writing image: its label and the first digits of its payload's SHA-256.
StationHeader HeaderOfImage(const CurrentImage& image, bool armed, std::string operatorName,
                            std::string lot);

class StationPublisher final : public IStationEvents {
  public:
    StationPublisher(IStationEvents& next, IJobRecord& record, StationHeader header);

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
    void Publish(const StationEvent& event);

    IStationEvents& next_;
    IJobRecord& record_;
    const StationHeader header_;
    const std::chrono::steady_clock::time_point startedAt_ = std::chrono::steady_clock::now();
    std::mutex mutex_;  // the station's threads report its devices at once
    StationBoard board_;
};

}  // namespace korvalin
