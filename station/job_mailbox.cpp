// A job's lines, bar and warning, written without waiting and taken by their reader.
#include "station/job_mailbox.h"

#include <utility>

#include "station/newest_bar.h"
#include "text/render.h"

namespace korvalin {

JobMailbox::JobMailbox(std::function<void()> wake, size_t lineLimit)
    : wake_(std::move(wake)), lineLimit_(lineLimit) {}

void JobMailbox::Progress(uint32_t blocksDone, uint32_t blocksTotal, int32_t percent,
                          int32_t sector) {
    Put(MailboxProgress{blocksDone, blocksTotal, percent, sector});
}

void JobMailbox::Line(const std::string& line) {
    Put(MailboxLine{line});
}

void JobMailbox::Warning(const std::string& text) {
    Put(MailboxWarning{text});
}

// The reader is woken outside the lock, and only when the mailbox was empty: its taking never
// waits for a job's wake call, and one wake covers all that follows until it takes.
void JobMailbox::Put(MailboxEntry entry) {
    std::unique_lock lock(mutex_);
    const bool wasEmpty = entries_.empty() && dropped_ == 0;
    if (std::holds_alternative<MailboxProgress>(entry)) {
        PutNewestBar(
            entries_, std::move(entry), [](const MailboxEntry&) { return true; },
            [](const MailboxEntry& e) { return std::holds_alternative<MailboxProgress>(e); });
    } else if (!std::holds_alternative<MailboxLine>(entry)) {
        entries_.push_back(std::move(entry));
    } else if (lines_ < lineLimit_) {
        entries_.push_back(std::move(entry));
        ++lines_;
    } else {
        ++dropped_;
    }
    lock.unlock();
    if (wasEmpty && wake_) {
        wake_();
    }
}

std::vector<MailboxEntry> MailboxContents::ToShow() && {
    if (Dropped != 0) {
        Entries.emplace_back(
            MailboxLine{OperatorText(TextId::JobLinesDropped, {std::to_string(Dropped)})});
    }
    return std::move(Entries);
}

MailboxContents JobMailbox::Take() {
    const std::lock_guard lock(mutex_);
    MailboxContents contents;
    contents.Entries = std::exchange(entries_, {});
    contents.Dropped = std::exchange(dropped_, 0);
    lines_ = 0;
    return contents;
}

}  // namespace korvalin
