// The device run in this process, on a simulated bench it can plug devices into: station mode
// writes each device once per plug, and a second interrupt closes the links at once.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "backend/simulated_backend.h"
#include "cli/device_run.h"
#include "image/container_builder.h"
#include "link/clock.h"
#include "tests/image/container_samples.h"

namespace korvalin::cli {
namespace {

using std::chrono::milliseconds;

// Records the events; the run's thread adds them, the test's helper thread waits for them.
class RecordingOutput final : public IRunOutput {
  public:
    void DeviceFound(const ListedDevice& device) override { Add("device " + device.Serial); }
    void Identified(const DeviceIdentity& identity) override {
        Add("identified " + identity.Serial);
    }
    void Refused(const std::string& serial, const std::string& reason) override {
        Add("refused " + serial + " " + reason);
    }
    // Only counted, not added to the events: the number of steps depends on the image and the
    // timing, and the tests compare the event list exactly.
    void Progress(const std::string& serial, int32_t /*percent*/, int32_t /*sector*/) override {
        const std::lock_guard lock(mutex_);
        ++progress_;
        changed_.notify_all();
        (void)serial;
    }
    void Warning(const std::string& serial, const std::string& text) override {
        Add("warning " + serial + " " + text);
    }
    void Done(const JobDone& done) override {
        // The tests wait for and count these exact strings, such as "done 00101 ok", so a change
        // of wording here must be made there too.
        Add("done " + done.Serial + (done.Ok ? " ok" : " failed"));
    }
    void Interrupted(int count) override { Add("interrupted " + std::to_string(count)); }
    void Error(const std::string& message) override { Add("error " + message); }
    void RunWarning(const std::string& message) override { Add("run warning " + message); }
    void Summary(const RunSummary& summary) override {
        Add("summary " + std::to_string(ToInt(summary.Code)));
    }

    // Waits until the event has been seen times times; false after a guard against a hang.
    bool WaitFor(const std::string& event, size_t times = 1) {
        std::unique_lock lock(mutex_);
        // The condition is tested under the lock before the first wait, so an event that came
        // before the call is still seen. It counts from the start of the run: to wait for a second
        // "done" of the same device, times must be 2, since 1 would return at once.
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::count(events_.begin(), events_.end(), event) >= static_cast<long>(times);
        });
    }
    bool WaitForProgress() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return progress_ > 0; });
    }
    std::vector<std::string> Events() {
        const std::lock_guard lock(mutex_);
        // Returns a copy made under the lock, so the caller can go through it without holding the
        // mutex.
        return events_;
    }

  private:
    void Add(std::string event) {
        const std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }
    // Guards both events_ and progress_, which one thread changes while another waits on them.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    int progress_ = 0;
};

// Sets only the serial and the reply times. The rest keeps its defaults, and FlashHolds depends on
// that for the address of the first sector written.
SimDeviceConfig Device(const std::string& serial, SimLatency latency) {
    SimDeviceConfig config;
    config.Serial = serial;
    config.Latency = latency;
    return config;
}

CurrentImage Image(size_t payloadSize) {
    std::vector<uint8_t> bytes = test::Container("TAVI-2.19", std::nullopt, payloadSize);
    CurrentImage image;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(ParseFirmwareImage(image, bytes));
    return image;
}

bool FlashHolds(SimBench& bench, const std::string& serial, const ImagePayload& image) {
    const std::vector<uint8_t> flash = bench.ReadFlash(serial);
    constexpr uint32_t kFirstAddress = 0x0A000;  // SectorMap30, the default device's
    // The size is tested first, so the comparison never reads past the end of a short flash. A
    // 6000-byte image at 0xA000 (40960) needs at least 46960 bytes.
    return flash.size() >= kFirstAddress + image.size() &&
           std::equal(image.begin(), image.end(), flash.begin() + kFirstAddress);
}

TEST(DeviceRunThreads, StationModeWritesEachDeviceOncePerPlug) {
    std::string error;
    auto backend = SimulatedBackend::WithDevices(
        RealClock(),
        {Device("00101", SimLatency::None), Device("00202", SimLatency::None),
         Device("00303", SimLatency::None)},
        &error);
    ASSERT_TRUE(backend) << error;
    SimBench& bench = backend->Bench();
    // All three devices are defined when the backend is made; two are then unplugged, so the run
    // finds only 00101 at its start.
    bench.Unplug("00202");
    bench.Unplug("00303");
    const CurrentImage image = Image(6000);
    RecordingOutput output;
    CliOptions options;
    options.Action = Command::Write;
    options.Wait = true;
    DeviceRun run({*backend, output, options, &image, RealClock(), milliseconds(20)});

    // Run blocks this thread until the station is interrupted, so a second thread plays the
    // operator. Its checks are EXPECTs for a reason: an ASSERT would leave the lambda before
    // Interrupt, and Run would go on waiting for devices.
    std::thread bench_operator([&] {
        // Each plug after the previous device is done; the first device stays plugged meanwhile,
        // then is replugged once.
        EXPECT_TRUE(output.WaitFor("done 00101 ok"));
        bench.Plug("00202");
        EXPECT_TRUE(output.WaitFor("done 00202 ok"));
        bench.Plug("00303");
        EXPECT_TRUE(output.WaitFor("done 00303 ok"));
        bench.Unplug("00101");
        // Without the pause the unplug and the replug could both fall between two searches, and
        // the device would seem never to have left. 100 ms is five times the 20 ms given to the
        // run.
        std::this_thread::sleep_for(milliseconds(100));  // a search sees it gone
        bench.Plug("00101");
        EXPECT_TRUE(output.WaitFor("done 00101 ok", 2));
        // No job is running by now, so a single interrupt ends the station with Ok.
        run.Interrupt();
    });
    const ExitCode code = run.Run();
    // Joined before the checks, as the thread uses the locals of this test.
    bench_operator.join();

    EXPECT_EQ(code, ExitCode::Ok);
    const std::vector<std::string> events = output.Events();
    // The counts are exact: 00101 is plugged in twice and the others once. A device that merely
    // stays plugged in while others are served must not be announced or written again.
    for (const auto& [serial, plugs] :
         std::vector<std::pair<std::string, long>>{{"00101", 2}, {"00202", 1}, {"00303", 1}}) {
        SCOPED_TRACE(serial);
        EXPECT_EQ(std::count(events.begin(), events.end(), "done " + serial + " ok"), plugs);
        EXPECT_EQ(std::count(events.begin(), events.end(), "device " + serial), plugs);
        EXPECT_TRUE(FlashHolds(bench, serial, image.ImageData));
    }
    EXPECT_EQ(events.back(), "summary 0");
}

TEST(DeviceRunThreads, ASecondInterruptEndsTheJobAndClosesTheLink) {
    std::string error;
    auto backend = SimulatedBackend::WithDevices(RealClock(),
                                                 {Device("00101", SimLatency::Realistic)}, &error);
    ASSERT_TRUE(backend) << error;
    const CurrentImage image = Image(0x10000);
    RecordingOutput output;
    CliOptions options;
    options.Action = Command::Write;
    // Without Wait the run would end by itself after the job, so the Interrupted code can only
    // come from the two calls below.
    DeviceRun run({*backend, output, options, &image, RealClock(), milliseconds(500)});

    std::thread interrupter([&] {
        EXPECT_TRUE(output.WaitForProgress());
        // The calls may follow each other directly: they are plain function calls, each of which
        // counts, unlike two pending signals.
        run.Interrupt();
        run.Interrupt();
    });
    const ExitCode code = run.Run();
    interrupter.join();

    EXPECT_EQ(code, ExitCode::Interrupted);
    const std::vector<std::string> events = output.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "done 00101 failed"), 1) << events.size();
    // The link was closed: the device opens again.
    BridgeHandle handle = kNoBridgeHandle;
    // Index 0 is the bench's only device. The handle from this check is closed again below, so the
    // test leaves no link open.
    EXPECT_EQ(backend->Bridge().Open(0, &handle), BridgeStatus::Ok);
    backend->Bridge().Close(handle);
}

TEST(DeviceRunThreads, AFirstInterruptLetsTheRunningJobFinish) {
    std::string error;
    auto backend = SimulatedBackend::WithDevices(
        RealClock(), {Device("00101", SimLatency::Realistic), Device("00202", SimLatency::None)},
        &error);
    ASSERT_TRUE(backend) << error;
    // Defined but absent at the start, so that it can turn up as a new device after the interrupt.
    backend->Bench().Unplug("00202");
    const CurrentImage image = Image(0x10000);
    RecordingOutput output;
    CliOptions options;
    options.Action = Command::Write;
    options.Wait = true;
    DeviceRun run({*backend, output, options, &image, RealClock(), milliseconds(20)});

    std::thread interrupter([&] {
        EXPECT_TRUE(output.WaitForProgress());
        run.Interrupt();
        // The device may be plugged in only once the interrupt has been announced. Any earlier, a
        // search could rightly find it, and the check that it was ignored would fail by chance.
        EXPECT_TRUE(output.WaitFor("interrupted 1"));
        backend->Bench().Plug("00202");  // not taken any more
    });
    const ExitCode code = run.Run();
    interrupter.join();

    EXPECT_EQ(code, ExitCode::Ok);
    const std::vector<std::string> events = output.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "done 00101 ok"), 1);
    // Not even announced: after the first interrupt the run finishes the job it has and takes no
    // new device, although Wait is set.
    EXPECT_EQ(std::count(events.begin(), events.end(), "device 00202"), 0);
    // The job was completed and not just reported as such: all 65536 bytes must be in the flash.
    EXPECT_TRUE(FlashHolds(backend->Bench(), "00101", image.ImageData));
}

}  // namespace
}  // namespace korvalin::cli
