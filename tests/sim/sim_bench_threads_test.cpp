// The bench on the real clock with several threads: waits end on data, close and unplug, and a
// writer, a reader of the flash and an unplug can meet.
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

}  // namespace
}  // namespace korvalin
