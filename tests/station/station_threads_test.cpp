// The station engine in this process, on a simulated bench it can plug devices into: station mode
// writes each device once per plug, a second interrupt closes the links at once, and the front
// end's stop, arm and write-attached calls reach the running station from another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "backend/simulated_backend.h"
#include "image/container_builder.h"
#include "link/clock.h"
#include "link/trace.h"
#include "sim/fault_script.h"
#include "station/station.h"
#include "tests/image/container_samples.h"
#include "text/render.h"

namespace korvalin {
namespace {

using std::chrono::milliseconds;

// Each name begins with a space because it is appended straight to a serial, giving "done 00101
// ok". The tests wait for and count these exact strings, so a changed word here must be changed
// there too.
const char* ResultName(DeviceResult result) {
    switch (result) {
        case DeviceResult::Written:
            return " ok";
        case DeviceResult::Failed:
            return " failed";
        case DeviceResult::Stopped:
            return " stopped";
        case DeviceResult::Refused:
            return " refused";
        case DeviceResult::Identified:
            return " identified";
    }
    return "";
}

// Records the events; the station's thread adds them, the test's helper thread waits for them.
class RecordingEvents {
  public:
    // Where the station sends its events.
    StationEventHandler Handler() {
        // The handler keeps a pointer to this recorder, so the recorder must outlive the station;
        // the tests declare it first for that reason. The visit picks an On overload by the
        // event's type, and a new kind of event needs an overload here to compile.
        return [this](const StationEvent& event) {
            std::visit([this](const auto& value) { On(value); }, event);
        };
    }

    // Waits until the event has been seen times times; false after a guard against a hang.
    bool WaitFor(const std::string& event, size_t times = 1) {
        // The count covers everything recorded since the start, not since the call, so an event
        // that came before the wait is still found. A repeated event therefore needs its running
        // total: the second write of 00101 is awaited with times = 2.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::count(events_.begin(), events_.end(), event) >= static_cast<long>(times);
        });
    }
    bool WaitForProgress() {
        // Progress from any device satisfies this wait. A test with several devices must first
        // wait for an event that names the one it means.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return progress_ > 0; });
    }
    std::vector<std::string> Events() {
        // Returns a copy made under the lock, so the caller can walk it while the station's thread
        // goes on adding events.
        const std::lock_guard lock(mutex_);
        return events_;
    }
    long Count(const std::string& event) {
        const std::lock_guard lock(mutex_);
        return std::count(events_.begin(), events_.end(), event);
    }
    JobProgressValue LastProgress() {
        const std::lock_guard lock(mutex_);
        return lastProgress_;
    }
    std::vector<std::string> Lines() {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    void On(const AttachedDevice& device) { Add("attached " + device.Serial); }
    void On(const TurnStartedValue& started) { Add("device " + started.Device.Serial); }
    void On(const DeviceIdentity& identity) { Add("identified " + identity.Serial); }
    void On(const Refusal& refusal) { Add("refused " + refusal.Serial + " " + refusal.Message); }
    void On(const JobStartValue& started) { Add("job " + started.Serial); }
    // Takes the lock itself and pushes to events_ directly, because calling Add from here would
    // lock the same non-recursive mutex twice. Only a bar at 100 percent leaves an event, "full
    // 00101"; lower ones just raise the counter and replace the last value.
    void On(const JobProgressValue& progress) {
        const std::lock_guard lock(mutex_);
        ++progress_;
        lastProgress_ = progress;
        if (progress.Percent >= 100) {
            events_.push_back("full " + progress.Serial);
        }
        changed_.notify_all();
    }
    // Nobody is notified, since no wait looks at lines_. The lines are also kept apart from
    // events_, so their order relative to the events is not recorded.
    void On(const JobLogLine& line) {
        const std::lock_guard lock(mutex_);
        lines_.push_back(line.Line);
    }
    void On(const DeviceWarning& warning) { Add("warning " + warning.Serial + " " + warning.Text); }
    void On(const DeviceOutcomeValue& outcome) {
        Add("done " + outcome.Serial + ResultName(outcome.Result));
    }
    void On(const DeviceDetached& detached) { Add("detached " + detached.Serial); }
    void On(const RunInterrupted& interrupted) {
        Add("interrupted " + std::to_string(interrupted.Count));
    }
    void On(const RunMessage& message) {
        Add((message.IsError ? "error " : "run warning ") + message.Text);
    }

    // The overloads that need only a text event end here. The push happens under the lock, so a
    // waiter either sees the event in its first check or is already waiting when the notification
    // comes.
    void Add(std::string event) {
        const std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }
    // Guards all the fields below. The station's side writes them while the helper thread and the
    // test's own thread read them.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    int progress_ = 0;
    JobProgressValue lastProgress_;
    std::vector<std::string> lines_;
};

SimDeviceConfig Device(const std::string& serial, SimLatency latency) {
    SimDeviceConfig config;
    config.Serial = serial;
    config.Latency = latency;
    return config;
}

CurrentImage Image(size_t payloadSize) {
    std::vector<uint8_t> bytes = test::Container("TAVI-2.19", std::nullopt, payloadSize);
    CurrentImage image;
    // EXPECT is used because ASSERT needs a function returning void. A parse failure marks the
    // test as failed, but the image is still returned.
    EXPECT_TRUE(ParseFirmwareImage(image, bytes));
    return image;
}

// Compares only the bytes the payload should occupy. The size test comes first so that the
// comparison cannot run past the end: a 6000-byte payload needs at least 40960 + 6000 = 46960
// bytes of flash, and a shorter one gives false.
bool FlashHolds(SimBench& bench, const std::string& serial, const ImagePayload& image) {
    const std::vector<uint8_t> flash = bench.ReadFlash(serial);
    constexpr uint32_t kFirstAddress = 0x0A000;  // SectorMap30, the default device's
    return flash.size() >= kFirstAddress + image.size() &&
           std::equal(image.begin(), image.end(), flash.begin() + kFirstAddress);
}

StationOptions WriteOptions(bool wait, milliseconds settle) {
    StationOptions options;
    options.Action = StationAction::Write;
    options.Wait = wait;
    options.SettleTime = settle;
    return options;
}

// Counts outcomes, not devices: a device written on two plugs counts twice.
long CountResult(const StationSummary& summary, DeviceResult result) {
    return std::count_if(summary.Outcomes.begin(), summary.Outcomes.end(),
                         [result](const DeviceOutcomeValue& o) { return o.Result == result; });
}

TEST(StationThreads, StationModeWritesEachDeviceOncePerPlug) {
    std::string error;
    auto backend = SimulatedBackend::WithDevices(
        RealClock(),
        {Device("00101", SimLatency::None), Device("00202", SimLatency::None),
         Device("00303", SimLatency::None)},
        &error);
    ASSERT_TRUE(backend) << error;
    SimBench& bench = backend->Bench();
    // The bench starts with its devices plugged in. These two are taken out before Run begins, or
    // the first search could find them and the later plugs would prove nothing.
    bench.Unplug("00202");
    bench.Unplug("00303");
    const auto image = std::make_shared<const CurrentImage>(Image(6000));
    RecordingEvents events;
    Station station({*backend, events.Handler(), WriteOptions(true, milliseconds(20)), image,
                     RealClock(), nullptr});

    // Run occupies the test's thread until the station is interrupted, so the plugging has to come
    // from another one. The checks in it are EXPECT: a failed ASSERT would leave the lambda before
    // Interrupt, and Run would go on waiting for devices.
    std::thread bench_operator([&] {
        // Each plug after the previous device is done; the first device stays plugged meanwhile,
        // then is replugged once.
        EXPECT_TRUE(events.WaitFor("done 00101 ok"));
        bench.Plug("00202");
        EXPECT_TRUE(events.WaitFor("done 00202 ok"));
        bench.Plug("00303");
        EXPECT_TRUE(events.WaitFor("done 00303 ok"));
        bench.Unplug("00101");
        EXPECT_TRUE(events.WaitFor("detached 00101"));  // a search saw it gone
        bench.Plug("00101");
        EXPECT_TRUE(events.WaitFor("done 00101 ok", 2));
        // In waiting mode the station does not end by itself, so this is what lets Run return. No
        // job is running by now, so one interrupt is enough.
        station.Interrupt();
    });
    const StationSummary summary = station.Run();
    bench_operator.join();

    EXPECT_FALSE(summary.CutShort);
    // Two turns for the replugged 00101 and one for each of the others: 2 + 1 + 1 = 4.
    EXPECT_EQ(summary.Outcomes.size(), 4u);
    EXPECT_EQ(CountResult(summary, DeviceResult::Written), 4);
    for (const auto& [serial, plugs] :
         std::vector<std::pair<std::string, long>>{{"00101", 2}, {"00202", 1}, {"00303", 1}}) {
        SCOPED_TRACE(serial);
        EXPECT_EQ(events.Count("done " + serial + " ok"), plugs);
        EXPECT_EQ(events.Count("device " + serial), plugs);
        // Equal counts of attached, device and done show that a device left plugged in is not
        // announced or written again by the later searches.
        EXPECT_EQ(events.Count("attached " + serial), plugs);
        EXPECT_TRUE(FlashHolds(bench, serial, image->ImageData));
    }
    EXPECT_EQ(events.Count("detached 00101"), 1);
}

TEST(StationThreads, ASecondInterruptEndsTheJobAndClosesTheLink) {
    std::string error;
    auto backend = SimulatedBackend::WithDevices(RealClock(),
                                                 {Device("00101", SimLatency::Realistic)}, &error);
    ASSERT_TRUE(backend) << error;
    // A payload of 65536 bytes at realistic latency keeps the job running long enough for both
    // interrupts to land inside it.
    const auto image = std::make_shared<const CurrentImage>(Image(0x10000));
    RecordingEvents events;
    Station station({*backend, events.Handler(), WriteOptions(false, milliseconds(500)), image,
                     RealClock(), nullptr});

    std::thread interrupter([&] {
        // Progress proves that the job is under way. Interrupting sooner could end the run before
        // any turn began, leaving no outcome to check.
        EXPECT_TRUE(events.WaitForProgress());
        station.Interrupt();
        station.Interrupt();
    });
    const StationSummary summary = station.Run();
    interrupter.join();

    EXPECT_TRUE(summary.CutShort);
    // Told as interrupted, not as a failed exchange, and its log says so last.
    EXPECT_EQ(events.Count("done 00101 stopped"), 1) << events.Events().size();
    // Stops the test here if there is no outcome, because front() on an empty vector is undefined.
    // The check on the lines below does the same for back().
    ASSERT_EQ(summary.Outcomes.size(), 1U);
    EXPECT_EQ(summary.Outcomes.front().Message, OperatorText(TextId::JobInterrupted));
    ASSERT_FALSE(events.Lines().empty());
    EXPECT_EQ(events.Lines().back(), OperatorText(TextId::JobInterrupted));
    // The link was closed: the device opens again.
    BridgeHandle handle = kNoBridgeHandle;
    EXPECT_EQ(backend->Bridge().Open(0, &handle), BridgeStatus::Ok);
    backend->Bridge().Close(handle);
}

TEST(StationThreads, AFirstInterruptLetsTheRunningJobFinish) {
    std::string error;
    auto backend = SimulatedBackend::WithDevices(
        RealClock(), {Device("00101", SimLatency::Realistic), Device("00202", SimLatency::None)},
        &error);
    ASSERT_TRUE(backend) << error;
    backend->Bench().Unplug("00202");
    const auto image = std::make_shared<const CurrentImage>(Image(0x10000));
    RecordingEvents events;
    Station station({*backend, events.Handler(), WriteOptions(true, milliseconds(20)), image,
                     RealClock(), nullptr});

    std::thread interrupter([&] {
        EXPECT_TRUE(events.WaitForProgress());
        station.Interrupt();
        // The plug must wait until the station has reported the interrupt. Done earlier, it could
        // race with it, and a search might still take 00202 quite properly.
        EXPECT_TRUE(events.WaitFor("interrupted 1"));
        backend->Bench().Plug("00202");  // not taken any more
    });
    const StationSummary summary = station.Run();
    interrupter.join();

    // A single interrupt ends the run without cutting it short: the job in progress is completed
    // and its whole image is in flash.
    EXPECT_FALSE(summary.CutShort);
    EXPECT_EQ(CountResult(summary, DeviceResult::Written), 1);
    EXPECT_EQ(events.Count("done 00101 ok"), 1);
    EXPECT_EQ(events.Count("device 00202"), 0);
    EXPECT_TRUE(FlashHolds(backend->Bench(), "00101", image->ImageData));
}

// The job's lines and its full bar come before its outcome, as the job wrote them.
TEST(StationThreads, AJobsLinesAndFullBarComeBeforeItsOutcome) {
    std::string error;
    auto backend =
        SimulatedBackend::WithDevices(RealClock(), {Device("00101", SimLatency::None)}, &error);
    ASSERT_TRUE(backend) << error;
    const auto image = std::make_shared<const CurrentImage>(Image(6000));
    RecordingEvents events;
    Station station({*backend, events.Handler(), WriteOptions(false, milliseconds(500)), image,
                     RealClock(), nullptr});

    // No helper thread is needed: without waiting mode Run returns once the present device is
    // done, and everything is read afterwards.
    const StationSummary summary = station.Run();

    EXPECT_EQ(CountResult(summary, DeviceResult::Written), 1);
    const std::vector<std::string> seen = events.Events();
    const auto full = std::find(seen.begin(), seen.end(), "full 00101");
    const auto done = std::find(seen.begin(), seen.end(), "done 00101 ok");
    ASSERT_NE(full, seen.end());
    ASSERT_NE(done, seen.end());
    // Both positions come from the same recorded list, so the smaller index is the earlier event.
    EXPECT_LT(full - seen.begin(), done - seen.begin());
    const JobProgressValue bar = events.LastProgress();
    EXPECT_EQ(bar.BlocksDone, bar.BlocksTotal);
    // Without this, a bar that was never filled in would pass the check above as 0 == 0.
    EXPECT_GT(bar.BlocksTotal, 0u);
    const std::vector<std::string> lines = events.Lines();
    ASSERT_GE(lines.size(), 2u);
    // Searched for rather than compared whole, so the line may carry more than this text.
    EXPECT_NE(lines.front().find(OperatorText(TextId::JobStarted)), std::string::npos);
    EXPECT_NE(lines.back().find(OperatorText(TextId::JobFinished)), std::string::npos);
}

// Stopping one device ends its job alone: the other device is written, the stopped one is
// reported stopped, and its link is closed (the device opens again).
TEST(StationThreads, StopEndsOneDevicesJobAndLeavesTheOthers) {
    std::string error;
    auto backend = SimulatedBackend::WithDevices(
        RealClock(),
        {Device("00101", SimLatency::Realistic), Device("00202", SimLatency::Realistic)}, &error);
    ASSERT_TRUE(backend) << error;
    const auto image = std::make_shared<const CurrentImage>(Image(0x10000));
    RecordingEvents events;
    StationOptions options = WriteOptions(false, milliseconds(500));
    // Gives both devices a turn in one run, so that there is another job for the stop to leave
    // alone.
    options.All = true;
    Station station({*backend, events.Handler(), options, image, RealClock(), nullptr});

    std::thread front_end([&] {
        // This wait ties the stop to 00101's own job; the progress wait after it can be satisfied
        // by 00202. Stopping on progress alone might come before 00101 had a job to stop.
        EXPECT_TRUE(events.WaitFor("job 00101"));
        EXPECT_TRUE(events.WaitForProgress());
        station.Stop("00101");
        station.Stop("00999");  // no such turn: nothing
    });
    const StationSummary summary = station.Run();
    front_end.join();

    EXPECT_FALSE(summary.CutShort);
    EXPECT_EQ(events.Count("done 00101 stopped"), 1);
    EXPECT_EQ(events.Count("done 00202 ok"), 1);
    EXPECT_EQ(CountResult(summary, DeviceResult::Stopped), 1);
    EXPECT_EQ(CountResult(summary, DeviceResult::Written), 1);
    EXPECT_TRUE(FlashHolds(backend->Bench(), "00202", image->ImageData));
    // The stop has to land before the last block, or the payload would be complete. The large
    // image and the realistic latency leave room for that.
    EXPECT_FALSE(FlashHolds(backend->Bench(), "00101", image->ImageData));
}

// Disarmed, a device present at the start or plugged later is only attached; the front end's
// write-attached then gives it its turn, and a named list takes only the devices it names.
TEST(StationThreads, DisarmedDevicesWaitForWriteAttached) {
    std::string error;
    auto backend = SimulatedBackend::WithDevices(
        RealClock(), {Device("00101", SimLatency::None), Device("00202", SimLatency::None)},
        &error);
    ASSERT_TRUE(backend) << error;
    SimBench& bench = backend->Bench();
    bench.Unplug("00101");
    bench.Unplug("00202");
    const auto image = std::make_shared<const CurrentImage>(Image(6000));
    RecordingEvents events;
    StationOptions options = WriteOptions(true, milliseconds(20));
    // Only the starting state: the front end arms the station later, during the same run.
    options.Armed = false;
    Station station({*backend, events.Handler(), options, image, RealClock(), nullptr});

    std::thread front_end([&] {
        bench.Plug("00101");
        bench.Plug("00202");
        // Both devices must be known as attached before the call below, so that leaving 00101 out
        // is due to the list and not to its absence.
        EXPECT_TRUE(events.WaitFor("attached 00101"));
        EXPECT_TRUE(events.WaitFor("attached 00202"));
        station.WriteAttached({"00202"});
        EXPECT_TRUE(events.WaitFor("done 00202 ok"));
        // Checked before the call without a list, which gives 00101 its turn. Here the count still
        // shows that naming 00202 left the other alone.
        EXPECT_EQ(events.Count("device 00101"), 0);
        // Without a list: every attached device whose turn has ended, the written one too.
        station.WriteAttached();
        EXPECT_TRUE(events.WaitFor("done 00101 ok"));
        // The total is 2 because the write from the named list is already in the record; waiting
        // for one would return at once.
        EXPECT_TRUE(events.WaitFor("done 00202 ok", 2));
        // Armed again, a replug is written at once.
        station.Arm(true);
        bench.Unplug("00202");
        // The station must see the device gone before it comes back. An unplug and a plug between
        // two searches would look like no change, and no third turn would follow.
        EXPECT_TRUE(events.WaitFor("detached 00202"));
        bench.Plug("00202");
        EXPECT_TRUE(events.WaitFor("done 00202 ok", 3));
        station.Interrupt();
    });
    const StationSummary summary = station.Run();
    front_end.join();

    // Three turns for 00202 (named, without a list, replugged) and one for 00101.
    EXPECT_EQ(CountResult(summary, DeviceResult::Written), 4);
    EXPECT_EQ(events.Count("device 00101"), 1);
    EXPECT_EQ(events.Count("device 00202"), 3);
    EXPECT_TRUE(FlashHolds(bench, "00101", image->ImageData));
}

}  // namespace
}  // namespace korvalin

namespace korvalin {
namespace {

// A new image is taken between turns: the job under way keeps the image it began with, and the
// device plugged in after the change is written with the new one.
TEST(StationThreads, ANewImageIsTakenBetweenTurnsAndARunningJobKeepsItsOwn) {
    std::string error;
    auto backend = SimulatedBackend::WithDevices(
        RealClock(), {Device("00101", SimLatency::Realistic), Device("00202", SimLatency::None)},
        &error);
    ASSERT_TRUE(backend) << error;
    SimBench& bench = backend->Bench();
    bench.Unplug("00202");
    const auto first = std::make_shared<const CurrentImage>(Image(0x10000));
    // Not const here because the parser fills it in; it is handed over as const later. It has 6000
    // bytes of 0x3C against the first image's 65536 bytes.
    auto second = std::make_shared<CurrentImage>();
    const std::vector<uint8_t> secondPayload(6000, 0x3C);
    ASSERT_TRUE(ParseFirmwareImage(*second,
                                   BuildContainer("TAVI-2.19", std::nullopt, secondPayload).Bytes));
    RecordingEvents events;
    Station station({*backend, events.Handler(), WriteOptions(true, milliseconds(20)), first,
                     RealClock(), nullptr});

    std::thread front_end([&] {
        // The change must come after the job has started. A device still being identified would be
        // given the new image instead, as the next test shows.
        EXPECT_TRUE(events.WaitFor("job 00101"));
        station.ChangeImage(second);
        bench.Plug("00202");
        // The order of these two waits does not matter. 00202 has no latency and may finish while
        // 00101 is still being written, and either event is found in the record whenever it came.
        EXPECT_TRUE(events.WaitFor("done 00202 ok"));
        EXPECT_TRUE(events.WaitFor("done 00101 ok"));
        station.Interrupt();
    });
    station.Run();
    front_end.join();

    EXPECT_TRUE(FlashHolds(bench, "00101", first->ImageData));
    EXPECT_TRUE(FlashHolds(bench, "00202", second->ImageData));
    EXPECT_EQ(events.Count("device 00101"), 1);  // the change wrote no device twice
}

// A device still being identified when the image changes is written with the new image.
TEST(StationThreads, ADeviceIdentifiedAcrossAnImageChangeGetsTheNewImage) {
    std::string error;
    SimDeviceConfig slow = Device("00101", SimLatency::None);
    // The missing answer stretches the identification, giving the front end time to change the
    // image before the job begins.
    slow.Faults = ParseFaultScript("firmware#1:noreply").Script;  // a time-out while identified
    auto backend = SimulatedBackend::WithDevices(RealClock(), {slow}, &error);
    ASSERT_TRUE(backend) << error;
    auto second = std::make_shared<CurrentImage>();
    ASSERT_TRUE(ParseFirmwareImage(
        *second,
        BuildContainer("TAVI-2.19", std::nullopt, std::vector<uint8_t>(6000, 0x3C)).Bytes));
    RecordingEvents events;
    Station station({*backend, events.Handler(), WriteOptions(true, milliseconds(20)),
                     std::make_shared<const CurrentImage>(Image(6000)), RealClock(), nullptr});

    std::thread front_end([&] {
        // This event marks the start of the turn, before the device is identified. Waiting for the
        // job event instead would be too late, since a job keeps the image it began with.
        EXPECT_TRUE(events.WaitFor("device 00101"));
        station.ChangeImage(second);
        EXPECT_TRUE(events.WaitFor("done 00101 ok"));
        station.Interrupt();
    });
    station.Run();
    front_end.join();

    EXPECT_TRUE(FlashHolds(backend->Bench(), "00101", second->ImageData));
}

// Each device's link is traced into the one trace, every line tagged with the device's serial.
TEST(StationThreads, EveryLinkIsTracedUnderItsSerial) {
    std::string error;
    auto backend = SimulatedBackend::WithDevices(
        RealClock(), {Device("00101", SimLatency::None), Device("00202", SimLatency::None)},
        &error);
    ASSERT_TRUE(backend) << error;
    const std::string path = ::testing::TempDir() + "station-trace.txt";
    // A file left by an earlier run could otherwise supply the lines counted below. A missing file
    // is no error here, so the result is ignored.
    std::remove(path.c_str());
    {
        // The inner scope ends the trace before the file is read back. The station is declared
        // after it and so is destroyed first, never outliving the log it points to.
        TraceLog trace(path);
        ASSERT_TRUE(trace.IsOpen()) << trace.OpenError();
        StationOptions options = WriteOptions(false, milliseconds(500));
        options.All = true;
        // The event handler is left empty: this test needs only the summary and the trace file.
        StationSetup setup{*backend,    {},
                           options,     std::make_shared<const CurrentImage>(Image(6000)),
                           RealClock(), nullptr};
        setup.Trace = &trace;
        Station station(setup);
        EXPECT_EQ(CountResult(station.Run(), DeviceResult::Written), 2);
    }
    std::ifstream file(path);
    std::map<std::string, int> sent;
    for (std::string line; std::getline(file, line);) {
        for (const std::string serial : {"00101", "00202"}) {
            // The serial in brackets must be followed directly by the arrow, so only lines in that
            // direction are counted, each under its own device.
            if (line.find(" [" + serial + "] -> ") != std::string::npos) {
                ++sent[serial];
            }
        }
    }
    // A serial with no matching line is created here with a count of 0, so the check fails plainly
    // instead of reading something absent.
    EXPECT_GT(sent["00101"], 0);
    EXPECT_GT(sent["00202"], 0);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace korvalin
