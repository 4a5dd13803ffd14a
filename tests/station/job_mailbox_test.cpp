// A job's mailbox: the newest bar wins, lines keep their order up to the limit, a drop is counted,
// and the station is woken only when something arrives in an empty mailbox.
#include "station/job_mailbox.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace korvalin {
namespace {

TEST(JobMailbox, KeepsTheNewestBarAndTheLinesInOrder) {
    int wakes = 0;
    JobMailbox mailbox([&wakes] { ++wakes; }, 3);
    mailbox.Progress(1, 10, 10, 4);
    mailbox.Line("a");
    mailbox.Progress(2, 10, 20, 5);
    mailbox.Line("b");

    const MailboxContents taken = mailbox.Take();
    ASSERT_TRUE(taken.Progress.has_value());
    EXPECT_EQ(taken.Progress->BlocksDone, 2u);
    EXPECT_EQ(taken.Progress->BlocksTotal, 10u);
    EXPECT_EQ(taken.Progress->Percent, 20);
    EXPECT_EQ(taken.Progress->Sector, 5);
    EXPECT_EQ(taken.Lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(taken.Dropped, 0u);
    EXPECT_EQ(wakes, 1);  // only the first arrival found it empty

    const MailboxContents empty = mailbox.Take();
    EXPECT_FALSE(empty.Progress.has_value());
    EXPECT_TRUE(empty.Lines.empty());
    mailbox.Line("c");
    EXPECT_EQ(wakes, 2);  // emptied by the take: the next arrival wakes again
}

TEST(JobMailbox, CountsTheLinesBeyondItsLimit) {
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
        const MailboxContents taken = mailbox.Take();
        ASSERT_EQ(taken.Lines.size(), c.Kept);
        EXPECT_EQ(taken.Lines.front(), "0");
        EXPECT_EQ(taken.Lines.back(), std::to_string(c.Kept - 1));  // the first ones are kept
        EXPECT_EQ(taken.Dropped, c.Dropped);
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
    while (lines.size() < static_cast<size_t>(kLines)) {
        MailboxContents taken = mailbox.Take();
        lines.insert(lines.end(), taken.Lines.begin(), taken.Lines.end());
        if (taken.Progress) {
            EXPECT_GE(taken.Progress->BlocksDone, lastDone);
            lastDone = taken.Progress->BlocksDone;
        }
    }
    writer.join();
    const MailboxContents rest = mailbox.Take();
    if (rest.Progress) {
        lastDone = rest.Progress->BlocksDone;
    }
    EXPECT_EQ(lastDone, static_cast<uint32_t>(kLines));
    for (int i = 0; i < kLines; ++i) {
        ASSERT_EQ(lines[static_cast<size_t>(i)], std::to_string(i));
    }
}

}  // namespace
}  // namespace korvalin
