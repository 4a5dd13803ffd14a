// A job's lines and bar, written without waiting and taken by the station.
#include "station/job_mailbox.h"

#include <utility>

#include "text/render.h"

namespace korvalin {

JobMailbox::JobMailbox(std::function<void()> wake, size_t lineLimit)
    : wake_(std::move(wake)), lineLimit_(lineLimit) {}

bool JobMailbox::EmptyLocked() const {
    return !progress_ && lines_.empty() && dropped_ == 0;
}

void JobMailbox::Progress(uint32_t blocksDone, uint32_t blocksTotal, int32_t percent,
                          int32_t sector) {
    std::unique_lock lock(mutex_);
    const bool wasEmpty = EmptyLocked();
    progress_ = MailboxProgress{blocksDone, blocksTotal, percent, sector};
    if (wasEmpty) {
        Arrived(lock);
    }
}

void JobMailbox::Line(const std::string& line) {
    std::unique_lock lock(mutex_);
    const bool wasEmpty = EmptyLocked();
    if (lines_.size() < lineLimit_) {
        lines_.push_back(line);
    } else {
        ++dropped_;
    }
    if (wasEmpty) {
        Arrived(lock);
    }
}

// The station is woken outside the lock: its taking never waits for a job's wake call.
void JobMailbox::Arrived(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    if (wake_) {
        wake_();
    }
}

std::vector<std::string> MailboxContents::LinesToShow() && {
    if (Dropped != 0) {
        Lines.push_back(OperatorText(TextId::JobLinesDropped, {std::to_string(Dropped)}));
    }
    return std::move(Lines);
}

MailboxContents JobMailbox::Take() {
    const std::lock_guard lock(mutex_);
    MailboxContents contents;
    contents.Progress = std::exchange(progress_, std::nullopt);
    contents.Lines.assign(std::make_move_iterator(lines_.begin()),
                          std::make_move_iterator(lines_.end()));
    lines_.clear();
    contents.Dropped = std::exchange(dropped_, 0);
    return contents;
}

}  // namespace korvalin
