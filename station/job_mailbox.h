// A job's lines and bar on their way to the station's thread: the job writes and never waits,
// the station takes when it can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "flash/job_feed.h"

namespace korvalin {

// Log lines a mailbox holds at most; later ones are counted as dropped until the station takes.
inline constexpr size_t kMailboxLineLimit = 1000;

// Where the job's bar stands.
struct MailboxProgress {
    uint32_t BlocksDone = 0;
    uint32_t BlocksTotal = 0;
    int32_t Percent = 0;
    int32_t Sector = -1;
};

// What the station takes at once: the newest bar, the lines in order, how many did not fit.
struct MailboxContents {
    std::optional<MailboxProgress> Progress;
    std::vector<std::string> Lines;
    uint64_t Dropped = 0;

    // The lines as a log shows them: in order, then, when some did not fit, how many (never a
    // silent drop).
    std::vector<std::string> LinesToShow() &&;
};

class JobMailbox final : public IJobFeed {
  public:
    // wake is called on the job's thread when something arrives in an empty mailbox, so that the
    // station takes it; it must not block.
    explicit JobMailbox(std::function<void()> wake, size_t lineLimit = kMailboxLineLimit);

    // The job's thread. The newest bar replaces one not yet taken.
    void Progress(uint32_t blocksDone, uint32_t blocksTotal, int32_t percent,
                  int32_t sector) override;
    // The job's thread. Kept in order while fewer than the limit wait; else counted as dropped.
    void Line(const std::string& line) override;
    // The station's thread: everything that has arrived, the mailbox left empty.
    MailboxContents Take();

  private:
    void Arrived(std::unique_lock<std::mutex>& lock);
    bool EmptyLocked() const;

    std::function<void()> wake_;
    const size_t lineLimit_;
    std::mutex mutex_;
    std::optional<MailboxProgress> progress_;
    std::deque<std::string> lines_;
    uint64_t dropped_ = 0;
};

}  // namespace korvalin
