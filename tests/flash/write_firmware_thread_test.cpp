// Tests of the flashing job on its own thread, the test thread acting as the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

#include "fake_boot_loader.h"
#include "fake_main_thread.h"
#include "flash/hand_over_queue.h"
#include "flash/write_firmware.h"
#include "recording_window.h"
#include "tests/support/virtual_clock.h"

namespace korvalin::test {
namespace {

// Passes hand-overs on to the queue, counting on the main thread those that wait there.
class CountedHandOvers final : public IMainThread {
  public:
    explicit CountedHandOvers(IMainThread& inner) : inner_(inner) {}
    void Synchronize(const std::function<void()>& call) override {
        inner_.Synchronize([&] {
            ++SynchronizeCalls;
            call();
        });
    }
    void Post(std::function<void()> call) override { inner_.Post(std::move(call)); }
    int SynchronizeCalls = 0;  // main thread only

  private:
    IMainThread& inner_;
};

struct ThreadBench {
    ThreadBench() { loader.PartId = 0x26013F37; }
    TWriteFirmware* NewJob(uint32_t size) {
        auto* job = new TWriteFirmware({device, window, handOvers, clock}, "ZELT");
        const std::vector<uint8_t> image(size, 0x42);
        job->SetFirmware(image.data(), size, loader, TFirmwareVersion{});
        return job;
    }

    TFirmwareVersion loader;
    FakeBootLoader device{SectorMap30};
    RecordingWindow window;
    HandOverQueue mainThread;  // worked off by the test thread
    CountedHandOvers handOvers{mainThread};
    VirtualClock clock;
};

TEST(WriteFirmwareThread, RunsOnItsThreadAndCompletesOnTheMainThread) {
    ThreadBench bench;
    std::atomic<std::thread::id> bodyThread{};
    bench.device.OnEachSend = [&] { bodyThread = std::this_thread::get_id(); };
    TWriteFirmware* job = bench.NewJob(9000);
    job->SetFreeOnTerminate(true);
    bool completed = false;
    bool success = false;
    int32_t status = 0;
    std::thread::id handlerThread;
    job->SetOnTerminate([&](TWriteFirmware& done) {
        completed = true;
        success = done.Success();
        status = done.LastStatus();
        handlerThread = std::this_thread::get_id();
    });
    job->Start();
    ASSERT_TRUE(bench.mainThread.RunUntil([&] { return completed; }, kHangGuard));
    EXPECT_TRUE(success);
    EXPECT_EQ(status, 128);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    EXPECT_NE(bodyThread.load(), std::this_thread::get_id());
    // Every line and every progress step was a hand-over to this thread.
    EXPECT_EQ(bench.handOvers.SynchronizeCalls,
              static_cast<int>(bench.window.Lines.size() + bench.window.Progress.size()));
    EXPECT_EQ(bench.window.Progress.back(), 100);
    EXPECT_EQ(bench.window.Lines.back().substr(8), "Прошивка завершена.");
}

TEST(WriteFirmwareThread, AnErrorOnTheMainThreadIsRaisedAgainInTheJob) {
    ThreadBench bench;
    bench.window.OnProgress = [](int32_t) { throw std::runtime_error("Деление на ноль"); };
    std::unique_ptr<TWriteFirmware> job(bench.NewJob(600));
    bool completed = false;
    job->SetOnTerminate([&](TWriteFirmware&) { completed = true; });
    job->Start();
    ASSERT_TRUE(bench.mainThread.RunUntil([&] { return completed; }, kHangGuard));
    EXPECT_FALSE(job->Success());
    const auto& lines = bench.window.Lines;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].substr(8), "Исключение при прошивке: Деление на ноль");
}

TEST(WriteFirmwareThread, TerminateOnlyMarksTheJob) {
    ThreadBench bench;
    std::unique_ptr<TWriteFirmware> job(bench.NewJob(70000));
    bool completed = false;
    job->SetOnTerminate([&](TWriteFirmware&) { completed = true; });
    int progressSteps = 0;
    bench.window.OnProgress = [&](int32_t) {
        if (++progressSteps == 3) {
            job->Terminate();
        }
    };
    job->Start();
    ASSERT_TRUE(bench.mainThread.RunUntil([&] { return completed; }, kHangGuard));
    EXPECT_TRUE(job->Terminated());
    EXPECT_TRUE(job->Success());
    EXPECT_EQ(bench.window.Progress.back(), 100);
}

TEST(WriteFirmwareThread, AJobNeverStartedIsDestroyedWithoutWaiting) {
    ThreadBench bench;
    std::unique_ptr<TWriteFirmware> job(bench.NewJob(600));
    job.reset();
    EXPECT_TRUE(bench.device.Requests.empty());
}

}  // namespace
}  // namespace korvalin::test
