// The window's side of a job's mailbox.
#include "app/window_job_feed.h"

#include <utility>

#include "text/render.h"

namespace korvalin {

// Passes a job's output from its mailbox to the window. ShowError and Beep call Take first, so
// that lines and progress already waiting appear before the error or the tone.
WindowJobFeed::WindowJobFeed(IJobWindow& window, std::function<void()> wake)
    : window_(window), mailbox_(std::move(wake)) {}

void WindowJobFeed::Take() {
    const MailboxContents contents = mailbox_.Take();
    // While the log is hidden, the lines taken here are discarded, not kept for later; progress is
    // still shown.
    if (window_.LogShown()) {
        for (const std::string& line : contents.Lines) {
            window_.AppendJobLog(line);
        }
        if (contents.Dropped != 0) {
            window_.AppendJobLog(
                OperatorText(TextId::JobLinesDropped, {std::to_string(contents.Dropped)}));
        }
    }
    if (contents.Progress) {
        window_.SetProgress(contents.Progress->Percent);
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
