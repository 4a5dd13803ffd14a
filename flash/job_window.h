// What a flashing job shows in the window: log lines, the progress bar, its one warning.
#pragma once

#include <cstdint>
#include <string>

namespace korvalin {

// Implemented by the window; every call comes on the main thread (the job reaches it through
// IMainThread::Synchronize). Tests record the calls.
class IJobWindow {
  public:
    virtual ~IJobWindow() = default;
    // True while the log panel is shown; the job's lines are kept only then.
    virtual bool LogShown() const = 0;
    // Appends one finished line (time prefix included) as the last line of the log.
    virtual void AppendJobLog(const std::string& line) = 0;
    // Sets the bar's position in percent; a value above 100 leaves the bar full.
    virtual void SetProgress(int32_t percent) = 0;
    // Reports an error to the operator as the window's own ShowError does.
    virtual void ShowError(const std::string& text) = 0;
    // Sounds the job's warning tone; returns when the tone has ended.
    virtual void Beep(uint32_t frequencyHz, uint32_t durationMs) = 0;
};

}  // namespace korvalin
