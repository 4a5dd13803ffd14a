// A job's lines, bar and warning on their way to the thread that shows them: the job writes and
// never waits, the reader takes when it can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "flash/job_feed.h"

namespace korvalin {

// Log lines a mailbox holds at most; later ones are counted as dropped until the reader takes.
inline constexpr size_t kMailboxLineLimit = 1000;

// Where the job's bar stands.
struct MailboxProgress {
    uint32_t BlocksDone = 0;
    uint32_t BlocksTotal = 0;
    int32_t Percent = 0;
    int32_t Sector = -1;
};

struct MailboxLine {
    std::string Text;
};

struct MailboxWarning {
    std::string Text;
};

using MailboxEntry = std::variant<MailboxLine, MailboxProgress, MailboxWarning>;

// What the reader takes at once: what the job said, in order (a bar only in its newest position),
// and how many lines did not fit.
struct MailboxContents {
    std::vector<MailboxEntry> Entries;
    uint64_t Dropped = 0;

    // The entries as a log shows them: in order, then, when some lines did not fit, how many
    // (never a silent drop).
    std::vector<MailboxEntry> ToShow() &&;
};

class JobMailbox final : public IJobFeed {
  public:
    // wake is called on the job's thread when something arrives in an empty mailbox, so that the
    // reader takes it; it must not block.
    explicit JobMailbox(std::function<void()> wake, size_t lineLimit = kMailboxLineLimit);

    // The job's thread. The newest bar replaces one not yet taken.
    void Progress(uint32_t blocksDone, uint32_t blocksTotal, int32_t percent,
                  int32_t sector) override;
    // The job's thread. Kept in order while fewer than the limit wait; else counted as dropped.
    void Line(const std::string& line) override;
    // The job's thread. Always kept, after what came before it.
    void Warning(const std::string& text) override;
    // The reader's thread: everything that has arrived, the mailbox left empty.
    MailboxContents Take();

  private:
    void Put(MailboxEntry entry);

    std::function<void()> wake_;
    const size_t lineLimit_;
    std::mutex mutex_;
    std::vector<MailboxEntry> entries_;
    size_t lines_ = 0;  // the lines among entries_
    uint64_t dropped_ = 0;
};

}  // namespace korvalin
