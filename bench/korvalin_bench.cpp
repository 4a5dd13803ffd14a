// korvalin-bench: the whole flashing job on a simulated device with the realistic latency model
// and the bridge's latency timer, a full-size image on SectorMap30, run twice: with the timer left
// at the bridge's 16 ms and with the low timer the tool asks for on open. Prints both wall times,
// the floor neither can beat (the transport's pauses plus the device time the simulator modelled),
// both ratios to it and the share of the wall time the process spent on the processor.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "backend/simulated_backend.h"
#include "bench/cpu_time.h"
#include "flash/hand_over_queue.h"
#include "flash/packet_port.h"
#include "flash/write_firmware.h"
#include "flash/write_outcome.h"
#include "link/transport.h"
#include "station/identification.h"
#include "text/render.h"

namespace korvalin {
namespace {

// The real clock, counting the pauses taken on it.
class PauseCountingClock final : public IClock {
  public:
    uint32_t TickMs() override { return RealClock().TickMs(); }
    void SleepMs(uint32_t ms) override {
        pausedMs_ += ms;
        RealClock().SleepMs(ms);
    }
    uint64_t PausedMs() const { return pausedMs_.load(); }

  private:
    std::atomic<uint64_t> pausedMs_{0};
};

// A feed that keeps only the bar, as a window with its log panel hidden shows it.
class QuietFeed final : public IJobFeed {
  public:
    void Line(const std::string&) override {}
    void Progress(uint32_t, uint32_t, int32_t percent, int32_t) override { Percent = percent; }
    void Warning(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    int32_t Percent = 0;  // the job's thread; read after its completion
};

class SilentReport final : public IOperatorReport {
  public:
    void AddLog(const std::string&) override {}
    void ShowError(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void ShowResult(const std::string&, bool) override {}
};

// Random bytes without a block of only 0xFF, so that the job shows no warning.
std::vector<uint8_t> FullImage(uint32_t size) {
    std::minstd_rand random(2024);
    std::vector<uint8_t> image(size);
    for (auto& b : image) {
        b = static_cast<uint8_t>(random() % 255);
    }
    return image;
}

struct JobFigures {
    bool Ok = false;
    double WallS = 0;
    double FloorS = 0;
    double CpuShare = 0;
};

// One job; latencyTimerOnOpenMs is what the bench applies on open (nullopt: the device default).
JobFigures RunJob(std::optional<uint8_t> latencyTimerOnOpenMs) {
    JobFigures figures;
    SimDeviceConfig device;
    device.PartId = kPartLpc1768;  // SectorMap30, sectors 10 to 29 writable
    device.Latency = SimLatency::Realistic;
    std::string error;
    const auto backend = SimulatedBackend::WithDevices(RealClock(), {device}, &error);
    if (!backend) {
        std::fprintf(stderr, "korvalin-bench: %s\n", error.c_str());
        return figures;
    }
    SimBench& bench = backend->Bench();
    bench.SetLatencyTimerOnOpen(latencyTimerOnOpenMs);
    PauseCountingClock clock;
    DeviceLink link(backend->Bridge(), clock);
    SilentReport report;
    TFirmwareVersion deviceVersion;
    TFirmwareVersion loaderVersion;
    QueryDeviceInfo(link, report, deviceVersion, loaderVersion);
    const MapChoice choice = ChooseSectorMap(loaderVersion);
    const auto image = FullImage(WritableBytes(choice));
    if (!link.OpenDevice()) {
        std::fprintf(stderr, "korvalin-bench: the simulated device does not open\n");
        return figures;
    }

    HandOverQueue mainThread;  // this thread works off the job's completion
    QuietFeed feed;
    DeviceLinkPort port(link);
    TWriteFirmware job({port, feed, mainThread, clock}, deviceVersion.Family);
    job.SetFirmware(image.data(), static_cast<uint32_t>(image.size()), loaderVersion,
                    deviceVersion);
    bool done = false;
    std::string outcome;
    job.SetOnTerminate([&](TWriteFirmware& finished) {
        outcome = finished.Outcome().Text;
        link.CloseDevice();
        done = true;
    });

    const uint64_t pausedBefore = clock.PausedMs();
    const uint64_t modelledBefore = bench.ModelledDelayMs();
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    job.Start();
    mainThread.RunUntil([&] { return done; });
    const auto end = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds() - cpuBefore;

    const double wall = std::chrono::duration<double>(end - start).count();
    const double floor = static_cast<double>(clock.PausedMs() - pausedBefore +
                                             bench.ModelledDelayMs() - modelledBefore) /
                         1000.0;
    std::fprintf(stderr, "korvalin-bench: %s, %zu bytes on %.*s, timer %u ms: %s\n",
                 device.Serial.c_str(), image.size(), static_cast<int>(choice.Map->Name.size()),
                 choice.Map->Name.data(),
                 unsigned{latencyTimerOnOpenMs.value_or(device.LatencyTimerMs)}, outcome.c_str());
    figures.Ok = outcome == OperatorText(TextId::WriteSucceeded);
    figures.WallS = wall;
    figures.FloorS = floor;
    figures.CpuShare = cpu / wall;
    return figures;
}

int Run() {
    const JobFigures slow = RunJob(std::nullopt);
    const JobFigures low = RunJob(SimBench::kLatencyTimerOnOpenMs);
    std::printf("wall_16ms_s %.3f\n", slow.WallS);
    std::printf("wall_low_s %.3f\n", low.WallS);
    std::printf("floor_s %.3f\n", low.FloorS);
    std::printf("ratio_16ms %.4f\n", slow.WallS / slow.FloorS);
    std::printf("ratio_low %.4f\n", low.WallS / low.FloorS);
    std::printf("cpu_share_low %.4f\n", low.CpuShare);
    return slow.Ok && low.Ok ? 0 : 1;
}

}  // namespace
}  // namespace korvalin

int main() {
    return korvalin::Run();
}
