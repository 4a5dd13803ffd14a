// A job's lines and bar on their way to the window: the job publishes them without waiting for
// the window's thread, and the window takes them when woken.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "flash/job_feed.h"
#include "flash/job_window.h"
#include "station/job_mailbox.h"

namespace korvalin {

// Stands for the window before the job: the newest bar replaces one not yet shown, lines wait in
// order up to a bound (a drop is counted and said in the log). The job's warning, which waits for
// the window, comes after everything the job published before it.
class WindowJobFeed final : public IJobWindow {
  public:
    // window shows what is taken. wake is called on the job's thread when something arrives; it
    // must not block (it queues a call of Take on the window's thread).
    WindowJobFeed(IJobWindow& window, std::function<void()> wake);

    // Where the job publishes.
    IJobFeed& Feed() { return mailbox_; }
    // The window's thread: the lines into the log (kept only while it is shown, as the window has
    // always done), the count of lines that did not fit, the newest bar.
    void Take();

    // The job's warning, on the window's thread.
    bool LogShown() const override { return window_.LogShown(); }
    void AppendJobLog(const std::string& line) override { window_.AppendJobLog(line); }
    void SetProgress(int32_t percent) override { window_.SetProgress(percent); }
    void ShowError(const std::string& text) override;
    void Beep(uint32_t frequencyHz, uint32_t durationMs) override;

  private:
    IJobWindow& window_;
    JobMailbox mailbox_;
};

}  // namespace korvalin
