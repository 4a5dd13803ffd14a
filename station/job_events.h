// A device's job as station events: its bar becomes progress, its lines log lines, its warning a
// warning; no tones.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "flash/job_window.h"
#include "station/station_events.h"

namespace korvalin {

// Where the job is when its bar moves.
struct JobPosition {
    uint32_t BlocksDone = 0;
    uint32_t BlocksTotal = 0;
    int32_t Sector = -1;
};

// Every call comes on the station's thread, while the job waits (IMainThread::Synchronize).
class JobEvents final : public IJobWindow {
  public:
    // position tells where the job is when its bar moves.
    JobEvents(AttachedDevice device, IStationEvents& events, std::function<JobPosition()> position);

    bool LogShown() const override { return true; }
    void AppendJobLog(const std::string& line) override;
    // One progress event per change of percent.
    void SetProgress(int32_t percent) override;
    void ShowError(const std::string& text) override;
    // A bench has no one to hear it: silent.
    void Beep(uint32_t /*frequencyHz*/, uint32_t /*durationMs*/) override {}

  private:
    AttachedDevice device_;
    IStationEvents& events_;
    std::function<JobPosition()> position_;
    int32_t shownPercent_ = -1;
};

}  // namespace korvalin
