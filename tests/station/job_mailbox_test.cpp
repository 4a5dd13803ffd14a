// A job's mailbox: what the job said in order, a bar only in its newest position, lines kept up to
// the limit with a drop counted, a warning never dropped, and the reader woken only when something
// arrives in an empty mailbox.
#include "station/job_mailbox.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "text/render.h"

namespace korvalin {
namespace {

// "line a", "bar 20", "warning w": the entries as words.
std::vector<std::string> Words(const std::vector<MailboxEntry>& entries) {
    std::vector<std::string> words;
    for (const MailboxEntry& entry : entries) {
        if (const auto* line = std::get_if<MailboxLine>(&entry)) {
            words.push_back("line " + line->Text);
        } else if (const auto* warning = std::get_if<MailboxWarning>(&entry)) {
            words.push_back("warning " + warning->Text);
        } else {
            words.push_back("bar " + std::to_string(std::get<MailboxProgress>(entry).Percent));
        }
    }
    return words;
}

TEST(JobMailbox, KeepsTheOrderWithOnlyTheNewestOfConsecutiveBars) {
    int wakes = 0;
    JobMailbox mailbox([&wakes] { ++wakes; }, 3);
    mailbox.Progress(1, 10, 10, 4);
    mailbox.Line("a");
    mailbox.Progress(2, 10, 20, 5);
    mailbox.Progress(3, 10, 30, 6);
    mailbox.Warning("w");
    mailbox.Line("b");

    const MailboxContents taken = mailbox.Take();
    EXPECT_EQ(Words(taken.Entries),
              (std::vector<std::string>{"bar 10", "line a", "bar 30", "warning w", "line b"}));
    const auto& bar = std::get<MailboxProgress>(taken.Entries[2]);
    EXPECT_EQ(bar.BlocksDone, 3u);
    EXPECT_EQ(bar.BlocksTotal, 10u);
    EXPECT_EQ(bar.Sector, 6);
    EXPECT_EQ(taken.Dropped, 0u);
    EXPECT_EQ(wakes, 1);  // only the first arrival found it empty

    EXPECT_TRUE(mailbox.Take().Entries.empty());
    mailbox.Line("c");
    EXPECT_EQ(wakes, 2);  // emptied by the take: the next arrival wakes again
}

TEST(JobMailbox, CountsTheLinesBeyondItsLimitAndKeepsEveryWarning) {
    struct Case {
        size_t Limit;
        size_t Written;
        size_t Kept;
        uint64_t Dropped;
    };
    const Case cases[] = {{3, 2, 2, 0}, {3, 3, 3, 0}, {3, 4, 3, 1}, {1000, 1500, 1000, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Limit) + " / " + std::to_string(c.Written));
        JobMailbox mailbox({}, c.Limit);
        for (size_t i = 0; i < c.Written; ++i) {
            mailbox.Line(std::to_string(i));
        }
        mailbox.Warning("w");
        MailboxContents taken = mailbox.Take();
        EXPECT_EQ(taken.Dropped, c.Dropped);
        const std::vector<std::string> words = Words(std::move(taken).ToShow());
        ASSERT_EQ(words.size(), c.Kept + 1 + (c.Dropped != 0 ? 1 : 0));
        EXPECT_EQ(words.front(), "line 0");
        EXPECT_EQ(words[c.Kept - 1], "line " + std::to_string(c.Kept - 1));  // the first are kept
        EXPECT_EQ(words[c.Kept], "warning w");
        if (c.Dropped != 0) {
            EXPECT_EQ(words.back(),
                      "line " + OperatorText(TextId::JobLinesDropped, {std::to_string(c.Dropped)}));
        }
        EXPECT_EQ(mailbox.Take().Dropped, 0u);  // told once
    }
}

// A writer never waits for a reader: everything written arrives, in order, however the takes
// fall between the writes.
TEST(JobMailbox, AWriterOnItsOwnThreadLosesNothingBelowTheLimit) {
    constexpr int kLines = 500;
    JobMailbox mailbox({}, kLines);
    std::thread writer([&mailbox] {
        for (int i = 0; i < kLines; ++i) {
            mailbox.Line(std::to_string(i));
            mailbox.Progress(static_cast<uint32_t>(i + 1), kLines, 0, -1);
        }
    });
    std::vector<std::string> lines;
    uint32_t lastDone = 0;
    const auto take = [&] {
        for (const MailboxEntry& entry : mailbox.Take().Entries) {
            if (const auto* line = std::get_if<MailboxLine>(&entry)) {
                lines.push_back(line->Text);
            } else {
                const uint32_t done = std::get<MailboxProgress>(entry).BlocksDone;
                EXPECT_GE(done, lastDone);
                lastDone = done;
            }
        }
    };
    while (lines.size() < static_cast<size_t>(kLines)) {
        take();
    }
    writer.join();
    take();
    EXPECT_EQ(lastDone, static_cast<uint32_t>(kLines));
    for (int i = 0; i < kLines; ++i) {
        ASSERT_EQ(lines[static_cast<size_t>(i)], std::to_string(i));
    }
}

}  // namespace
}  // namespace korvalin
