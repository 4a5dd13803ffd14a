// Tests of the flashing job on its own thread, the test thread acting as its owner.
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
#include "recording_feed.h"
#include "tests/support/virtual_clock.h"

namespace korvalin::test {
namespace {

// Passes posted calls on to the queue, counting them.
class CountedPosts final : public IPostQueue {
  public:
    explicit CountedPosts(IPostQueue& inner) : inner_(inner) {}
    void Post(std::function<void()> call) override {
        // Counts before passing the call on. The owner's thread may run the call as soon as it is
        // queued, and a later increment could be missed by a test that reads Posts right after
        // completion.
        ++Posts;
        inner_.Post(std::move(call));
    }
    // Atomic because Post runs on the job's thread while the test reads the count on its own.
    std::atomic<int> Posts{0};

  private:
    IPostQueue& inner_;
};

struct ThreadBench {
    ThreadBench() { loader.PartId = 0x26013F37; }
    // The caller owns the returned job and must either hand it to a unique_ptr or set
    // FreeOnTerminate. The local image may go at the end of the call because SetFirmware copies
    // it.
    TWriteFirmware* NewJob(uint32_t size) {
        auto* job = new TWriteFirmware({device, feed, posts, clock}, "ZELT");
        const std::vector<uint8_t> image(size, 0x42);
        job->SetFirmware(image.data(), size, loader, TFirmwareVersion{});
        return job;
    }

    TFirmwareVersion loader;
    FakeBootLoader device{SectorMap30};
    RecordingFeed feed;
    HandOverQueue mainThread;  // worked off by the test thread
    // Wraps mainThread and therefore has to be declared after it.
    CountedPosts posts{mainThread};
    VirtualClock clock;
};

TEST(WriteFirmwareThread, RunsOnItsThreadAndCompletesOnTheMainThread) {
    ThreadBench bench;
    // Written on the job's thread with each request and read on the test thread, hence atomic.
    std::atomic<std::thread::id> bodyThread{};
    bench.device.OnEachSend = [&] { bodyThread = std::this_thread::get_id(); };
    TWriteFirmware* job = bench.NewJob(9000);
    // The job deletes itself after completion, so the pointer mustn't be used once RunUntil has
    // returned. This is why the handler copies success and status out.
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
    // The completion handler runs inside this call, on the test thread, so its plain variables
    // need no lock. The time limit turns a completion that never arrives into a failed test.
    ASSERT_TRUE(bench.mainThread.RunUntil([&] { return completed; }, kHangGuard));
    EXPECT_TRUE(success);
    EXPECT_EQ(status, 128);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    EXPECT_NE(bodyThread.load(), std::this_thread::get_id());
    // The lines and the bar went to the feed without waiting; only the completion came here.
    EXPECT_EQ(bench.posts.Posts, 1);
    EXPECT_EQ(bench.feed.Percents.back(), 100);
    // Eight characters are the prefix "(00000) ", which holds for times below 100000 ms.
    EXPECT_EQ(bench.feed.Lines.back().substr(8), "Прошивка завершена.");
}

TEST(WriteFirmwareThread, AnErrorFromTheFeedEndsTheJobThroughItsErrorPath) {
    ThreadBench bench;
    // Thrown on the job's own thread, where the feed is called. An exception that left the
    // thread's body would end the whole process, so the test also shows that the job catches it.
    bench.feed.OnProgress = [](int32_t) { throw std::runtime_error("Деление на ноль"); };
    // Without FreeOnTerminate the job outlives its completion, and Success can still be asked
    // afterwards.
    std::unique_ptr<TWriteFirmware> job(bench.NewJob(600));
    bool completed = false;
    job->SetOnTerminate([&](TWriteFirmware&) { completed = true; });
    job->Start();
    ASSERT_TRUE(bench.mainThread.RunUntil([&] { return completed; }, kHangGuard));
    EXPECT_FALSE(job->Success());
    const auto& lines = bench.feed.Lines;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].substr(8), "Исключение при прошивке: Деление на ноль");
}

TEST(WriteFirmwareThread, TerminateOnlyMarksTheJob) {
    ThreadBench bench;
    // 70000 bytes reach well beyond sector 10, so the third progress step comes long before the
    // end of the image.
    std::unique_ptr<TWriteFirmware> job(bench.NewJob(70000));
    bool completed = false;
    job->SetOnTerminate([&](TWriteFirmware&) { completed = true; });
    int progressSteps = 0;
    bench.feed.OnProgress = [&](int32_t) {
        if (++progressSteps == 3) {
            // Called from inside the job's own progress report. Terminate must return at once
            // here, since waiting for the thread would mean the thread waiting for itself.
            job->Terminate();
        }
    };
    job->Start();
    ASSERT_TRUE(bench.mainThread.RunUntil([&] { return completed; }, kHangGuard));
    EXPECT_TRUE(job->Terminated());
    // The mark is set, yet the walk went on to the end and the bar to 100: a half-written device
    // is not left behind by Terminate.
    EXPECT_TRUE(job->Success());
    EXPECT_EQ(bench.feed.Percents.back(), 100);
}

TEST(WriteFirmwareThread, AJobNeverStartedIsDestroyedWithoutWaiting) {
    ThreadBench bench;
    std::unique_ptr<TWriteFirmware> job(bench.NewJob(600));
    // The destructor must not wait for a thread that never ran, or this line would hang.
    job.reset();
    EXPECT_TRUE(bench.device.Requests.empty());
}

}  // namespace
}  // namespace korvalin::test
