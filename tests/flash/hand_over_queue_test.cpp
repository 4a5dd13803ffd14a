// The hand-over queue: calls from other threads run on the owner in order, their exceptions reach
// the caller, the owner is woken once per call, and closing releases a waiting caller.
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
        queue.Synchronize([&] {
            EXPECT_EQ(std::this_thread::get_id(), owner);
            ran.push_back("synchronized");
        });
        // Synchronize returned: its call has run.
        queue.Post([&] { done = true; });
    });
    ASSERT_TRUE(queue.RunUntil([&] { return done; }, kHangGuard));
    other.join();
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "synchronized"}));
}

TEST(HandOverQueueThreads, AnExceptionOnTheOwnerIsThrownAgainOnTheCaller) {
    HandOverQueue queue;
    std::string caught;
    std::atomic<bool> done{false};
    std::thread other([&] {
        try {
            queue.Synchronize([] { throw std::runtime_error("Деление на ноль"); });
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
        done = true;
    });
    // The owner carries on after a failed call.
    while (!done) {
        queue.Drain();
        std::this_thread::yield();
    }
    other.join();
    EXPECT_EQ(caught, "Деление на ноль");
}

TEST(HandOverQueueThreads, TheOwnerIsWokenOncePerCallAndDrainsThem) {
    std::atomic<int> wakes{0};
    HandOverQueue queue([&] { ++wakes; });
    int ran = 0;
    std::thread other([&] {
        queue.Post([&] { ++ran; });
        queue.Post([&] { ++ran; });
    });
    other.join();
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(ran, 0) << "nothing runs before the owner drains";
    queue.Drain();
    EXPECT_EQ(ran, 2);
}

TEST(HandOverQueueThreads, TheOwnersOwnCallsRunAtOnce) {
    std::atomic<int> wakes{0};
    HandOverQueue queue([&] { ++wakes; });
    int ran = 0;
    queue.Synchronize([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(wakes, 0);
}

TEST(HandOverQueueThreads, ClosingReleasesAWaitingCallerAndRefusesLaterOnes) {
    std::atomic<bool> queued{false};
    HandOverQueue queue([&] { queued = true; });
    std::string firstError;
    std::thread other([&] {
        try {
            queue.Synchronize([] { ADD_FAILURE() << "a dropped call ran"; });
        } catch (const HandOverClosed& error) {
            firstError = error.what();
        }
    });
    while (!queued) {
        std::this_thread::yield();
    }
    queue.Close("окно программы закрыто");
    other.join();
    EXPECT_EQ(firstError, "окно программы закрыто");

    std::thread later([&] {
        EXPECT_THROW(queue.Synchronize([] {}), HandOverClosed);
        queue.Post([] { ADD_FAILURE() << "a post after closing ran"; });
    });
    later.join();
    queue.Drain();
}

TEST(HandOverQueueThreads, RunUntilGivesUpWhenNothingComes) {
    HandOverQueue queue;
    EXPECT_FALSE(queue.RunUntil([] { return false; }, std::chrono::milliseconds(20)));
    EXPECT_TRUE(queue.RunUntil([] { return true; }, std::chrono::milliseconds(20)));
}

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
