// The hand-over queue: calls from other threads run on the owner in order, the owner is woken once
// per call, and closing drops what is queued and what comes later.
#include "flash/hand_over_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fake_main_thread.h"

namespace korvalin::test {
namespace {

// The expectations sit inside the posted calls, so the thread id checked is that of whichever
// thread really runs them.
TEST(HandOverQueueThreads, CallsFromAnotherThreadRunOnTheOwnerInOrder) {
    HandOverQueue queue;
    const std::thread::id owner = std::this_thread::get_id();
    std::vector<std::string> ran;  // owner only
    bool done = false;
    std::thread other([&] {
        queue.Post([&] {
            EXPECT_EQ(std::this_thread::get_id(), owner);
            ran.push_back("posted");
        });
        queue.Post([&] {
            EXPECT_EQ(std::this_thread::get_id(), owner);
            ran.push_back("second");
        });
        // Posted last: as calls run in order, both strings are recorded once done is true. A plain
        // bool is enough, since it is written and read on the owner.
        queue.Post([&] { done = true; });
    });
    ASSERT_TRUE(queue.RunUntil([&] { return done; }, kHangGuard));
    other.join();
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "second"}));
}

TEST(HandOverQueueThreads, TheOwnerIsWokenOncePerCallAndDrainsThem) {
    std::atomic<int> wakes{0};
    HandOverQueue queue([&] { ++wakes; });
    int ran = 0;
    std::thread other([&] {
        queue.Post([&] { ++ran; });
        queue.Post([&] { ++ran; });
    });
    // Joining first makes both posts complete, so the counts below are final.
    other.join();
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(ran, 0) << "nothing runs before the owner drains";
    queue.Drain();
    EXPECT_EQ(ran, 2);
}

// Covers a call queued before Close and one posted after it; either fails the test if it runs.
TEST(HandOverQueueThreads, ClosingDropsWhatIsQueuedAndWhatComesLater) {
    HandOverQueue queue;
    std::thread other([&] { queue.Post([] { ADD_FAILURE() << "a dropped call ran"; }); });
    other.join();
    queue.Close();
    std::thread later([&] { queue.Post([] { ADD_FAILURE() << "a post after closing ran"; }); });
    later.join();
    queue.Drain();
    // Without a timeout argument it must still return, with false, although the condition never
    // holds.
    EXPECT_FALSE(queue.RunUntil([] { return false; }));  // closed: nothing will run any more
}

TEST(HandOverQueueThreads, RunUntilGivesUpWhenNothingComes) {
    HandOverQueue queue;
    EXPECT_FALSE(queue.RunUntil([] { return false; }, std::chrono::milliseconds(20)));
    // A condition that already holds counts as success, even with an empty queue.
    EXPECT_TRUE(queue.RunUntil([] { return true; }, std::chrono::milliseconds(20)));
}

// The poster itself waits, so join returns only if taking the second call released it. The flag
// then shows that it got past the wait.
TEST(HandOverQueueThreads, WaitUntilTakenReturnsOnceTheOwnerTookEveryCall) {
    HandOverQueue queue;
    std::atomic<int> ran{0};
    std::atomic<bool> taken{false};
    std::thread other([&] {
        queue.Post([&] { ++ran; });
        queue.Post([&] { ++ran; });
        queue.WaitUntilTaken();
        taken = true;
    });
    ASSERT_TRUE(queue.RunUntil([&] { return ran == 2; }, kHangGuard));
    other.join();
    EXPECT_TRUE(taken);
}

}  // namespace
}  // namespace korvalin::test
