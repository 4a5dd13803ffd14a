// The window's side of a job's mailbox.
#include "form/window_job_feed.h"

#include <utility>

namespace korvalin {

// Shows a job's mailbox entries in the window, in the order the mailbox returns them.
WindowJobFeed::WindowJobFeed(IJobView& view, std::function<void()> wake)
    : view_(view), mailbox_(std::move(wake)) {}

void WindowJobFeed::Take() {
    for (const MailboxEntry& entry : mailbox_.Take().ToShow()) {
        if (const auto* line = std::get_if<MailboxLine>(&entry)) {
            // A line taken while the log is hidden is dropped, not kept for later.
            if (view_.LogShown()) {
                view_.AppendJobLog(line->Text);
            }
        } else if (const auto* warning = std::get_if<MailboxWarning>(&entry)) {
            // The error waits until the tone ends.
            view_.Beep(kWarnToneHz, kWarnToneMs);
            view_.ShowError(warning->Text);
        } else {
            view_.SetProgress(std::get<MailboxProgress>(entry).Percent);
        }
    }
}

}  // namespace korvalin
