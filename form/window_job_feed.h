// A job's lines, bar and warning on their way to the window: the job publishes them without
// waiting for the window's thread, and the window takes them when woken.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "flash/job_feed.h"
#include "station/job_mailbox.h"

namespace korvalin {

// What the window shows of a job; every call comes on the window's thread.
class IJobView {
  public:
    virtual ~IJobView() = default;
    // True while the log panel is shown; the job's lines are kept only then.
    virtual bool LogShown() const = 0;
    // Appends one finished line (time prefix included) as the last line of the log.
    virtual void AppendJobLog(const std::string& line) = 0;
    // Sets the bar's position in percent; a value above 100 leaves the bar full.
    virtual void SetProgress(int32_t percent) = 0;
    // Reports an error to the operator as the window's own ShowError does.
    virtual void ShowError(const std::string& text) = 0;
    // Sounds a tone; returns when the tone has ended.
    virtual void Beep(uint32_t frequencyHz, uint32_t durationMs) = 0;
};

// The newest bar replaces one not yet shown, lines wait in order up to a bound (a drop is counted
// and said in the log), and the job's warning, with its tone, comes after everything the job
// published before it.
class WindowJobFeed final {
  public:
    // view shows what is taken. wake is called on the job's thread when something arrives; it
    // must not block (it queues a call of Take on the window's thread).
    WindowJobFeed(IJobView& view, std::function<void()> wake);

    // Where the job publishes.
    IJobFeed& Feed() { return mailbox_; }
    // The window's thread: the lines into the log (kept only while it is shown, as the window has
    // always done), the count of lines that did not fit, the bar, the warning.
    void Take();

  private:
    IJobView& view_;
    JobMailbox mailbox_;
};

}  // namespace korvalin
