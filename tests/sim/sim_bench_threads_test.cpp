// The bench on the real clock with several threads: waits end on data, close and unplug, and a
// writer, a reader of the flash and an unplug (by a call or by an edit of the bench file) can meet.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "sim/sim_bench.h"
#include "sim_test_support.h"

namespace korvalin {
namespace {

using simtest::QuietDevice;

constexpr uint32_t kLongWaitMs = 5000;  // far longer than any test should take
constexpr auto kLetWaiterBlock = std::chrono::milliseconds(20);

BridgeHandle OpenFirst(SimBench& bench) {
    BridgeHandle handle = kNoBridgeHandle;
    EXPECT_EQ(bench.Open(0, &handle), BridgeStatus::Ok);
    return handle;
}

TEST(SimBenchThreads, ARealisticReplyArrivesOnTheRealClock) {
    SimBench bench(RealClock());
    auto config = QuietDevice();
    config.Latency = SimLatency::Realistic;
    bench.AddDevice(config);
    const auto handle = OpenFirst(bench);
    const auto reply =
        simtest::ExchangeWhole(bench, handle, simtest::EraseRequest(12), kLongWaitMs);
    EXPECT_TRUE(IsValidReply(cmdEraseSector, reply, 12));
}

// The presence check closes the link once the device has gone; the close ends the wait.
TEST(SimBenchThreads, AWaitEndsWhenAnotherThreadCloses) {
    for (const bool unplugFirst : {false, true}) {
        SCOPED_TRACE(unplugFirst);
        SimBench bench(RealClock());
        bench.AddDevice(QuietDevice());
        const auto handle = OpenFirst(bench);
        auto waiter = std::async(std::launch::async, [&] {
            bench.WaitForData(handle, kLongWaitMs);
            uint32_t queued = 0;
            return bench.QueueStatus(handle, &queued);
        });
        std::this_thread::sleep_for(kLetWaiterBlock);
        if (unplugFirst) {
            bench.Unplug("00123");
            std::this_thread::sleep_for(kLetWaiterBlock);
        }
        bench.Close(handle);
        EXPECT_EQ(waiter.get(), BridgeStatus::InvalidHandle);  // the handle no longer exists
    }
}

TEST(SimBenchThreads, AJobThreadWritesWhileTheMainThreadReadsFlashAndUnplugs) {
    SimBench bench(RealClock());
    bench.AddDevice(QuietDevice());
    std::atomic<int> changes{0};
    bench.SetDeviceChangeListener([&] { ++changes; });
    const auto handle = OpenFirst(bench);
    std::atomic<int> acknowledged{0};
    std::atomic<bool> done{false};
    std::thread job([&] {
        for (uint32_t block = 0; block < 64; ++block) {
            const uint32_t address = 0x10000 + block * kWriteBlockSize;
            const auto request = simtest::WriteRequest(16, address, static_cast<uint8_t>(block));
            if (!IsValidReply(cmdWriteBlock, simtest::Exchange(bench, handle, request, kLongWaitMs),
                              16, address)) {
                break;
            }
            ++acknowledged;
        }
        done = true;
    });
    while (acknowledged < 8 && !done) {
        EXPECT_EQ(bench.ReadFlash("00123").size(), kFlashSize);
    }
    bench.Unplug("00123");
    job.join();
    EXPECT_EQ(changes, 1);
    const auto flash = bench.ReadFlash("00123");
    const int written = acknowledged;
    for (int block = 0; block < written; ++block) {
        EXPECT_EQ(flash[0x10000 + static_cast<size_t>(block) * kWriteBlockSize], block);
    }
}

// The file's watch thread unplugs and replugs by an edit while a job thread talks to the device:
// the job's handle fails from the unplug on, also after the replug, and the flash stays.
TEST(SimBenchThreads, AnEditOfTheBenchFileUnplugsUnderAJobAndPlugsAgain) {
    SimBench bench(RealClock());
    auto unplugged = QuietDevice();
    unplugged.Plugged = false;
    std::string error;
    ASSERT_TRUE(bench.Load({QuietDevice()}, &error)) << error;
    std::atomic<int> changes{0};
    bench.SetDeviceChangeListener([&] { ++changes; });
    const auto handle = OpenFirst(bench);
    const auto block = simtest::WriteRequest(16, 0x10000, 5);
    ASSERT_TRUE(IsValidReply(cmdWriteBlock, simtest::Exchange(bench, handle, block, kLongWaitMs),
                             16, 0x10000));
    std::atomic<int> acknowledged{0};
    std::thread job([&] {
        // Erases until the device has gone: only the unplug ends this job.
        while (IsValidReply(
            cmdEraseSector,
            simtest::Exchange(bench, handle, simtest::EraseRequest(17), kLongWaitMs), 17)) {
            ++acknowledged;
        }
    });
    std::thread watch([&] {
        while (acknowledged < 8) {
            std::this_thread::yield();
        }
        std::string failure;
        EXPECT_TRUE(bench.Update({unplugged}, &failure)) << failure;
    });
    watch.join();
    job.join();
    ASSERT_TRUE(bench.Update({QuietDevice()}, &error)) << error;

    EXPECT_EQ(changes, 2);
    uint32_t count = 0;
    bench.ListCount(&count);
    EXPECT_EQ(count, 1u);
    uint32_t queued = 0;
    EXPECT_EQ(bench.QueueStatus(handle, &queued), BridgeStatus::IoError);
    bench.Close(handle);
    EXPECT_EQ(bench.ReadFlash("00123")[0x10000], simtest::Block(5)[0]);
}

}  // namespace
}  // namespace korvalin
