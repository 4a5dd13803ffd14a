// The window's side of a job's mailbox.
#include "form/window_job_feed.h"

#include <optional>
#include <utility>

namespace korvalin {

WindowJobFeed::WindowJobFeed(IJobWindow& window, std::function<void()> wake)
    : window_(window), mailbox_(std::move(wake)) {}

void WindowJobFeed::Take() {
    MailboxContents contents = mailbox_.Take();
    const std::optional<MailboxProgress> bar = contents.Progress;
    if (window_.LogShown()) {
        for (const std::string& line : std::move(contents).LinesToShow()) {
            window_.AppendJobLog(line);
        }
    }
    if (bar) {
        window_.SetProgress(bar->Percent);
    }
}

void WindowJobFeed::ShowError(const std::string& text) {
    Take();
    window_.ShowError(text);
}

void WindowJobFeed::Beep(uint32_t frequencyHz, uint32_t durationMs) {
    Take();
    window_.Beep(frequencyHz, durationMs);
}

}  // namespace korvalin
