// A device's job as the command line shows it: its bar becomes progress events, its warning a
// message; no log lines and no tones.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/run_events.h"
#include "flash/job_window.h"

namespace korvalin::cli {

// Every call comes on the run's main thread, while the job waits (IMainThread::Synchronize).
class JobProgress final : public IJobWindow {
  public:
    // currentSector tells the sector the job is at when its bar moves.
    JobProgress(std::string serial, IRunOutput& output, std::function<int32_t()> currentSector);

    bool LogShown() const override { return false; }
    void AppendJobLog(const std::string& /*line*/) override {}
    // One progress event per change of percent.
    void SetProgress(int32_t percent) override;
    void ShowError(const std::string& text) override;
    // A bench has no one to hear it: silent.
    void Beep(uint32_t /*frequencyHz*/, uint32_t /*durationMs*/) override {}

  private:
    std::string serial_;
    IRunOutput& output_;
    std::function<int32_t()> currentSector_;
    int32_t shownPercent_ = -1;
};

}  // namespace korvalin::cli
