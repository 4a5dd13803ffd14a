// korvalin-gang-bench: eight simulated devices written at once by the station engine, with the
// realistic latency model, against one device alone. Prints the gang's wall time over the single
// device's (goal: at most 1.10), the process's CPU time over the gang's wall time (goal: at most
// 0.10), and one job's own time with a consumer of its events that stalls 500 ms in every second
// over the same job with a free consumer (goal: at most 1.01).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "backend/simulated_backend.h"
#include "bench/cpu_time.h"
#include "flash/write_outcome.h"
#include "link/clock.h"
#include "station/station.h"

namespace korvalin {
namespace {

constexpr size_t kGangSize = 8;
// The stalling consumer: this long busy in every kStallPeriod.
constexpr auto kStall = std::chrono::milliseconds(500);
constexpr auto kStallPeriod = std::chrono::seconds(1);
constexpr uint32_t kDefaultImageBytes = 0x76000;  // the whole writable range of SectorMap30

// Counts the jobs that ended well; shows nothing.
class CountingEvents {
  public:
    void Show(const StationEvent& event) {
        if (std::holds_alternative<JobProgressValue>(event) ||
            std::holds_alternative<JobLogLine>(event)) {
            MaybeStall();
        } else if (const auto* refusal = std::get_if<Refusal>(&event)) {
            std::fprintf(stderr, "%s: %s\n", refusal->Serial.c_str(), refusal->Message.c_str());
        } else if (const auto* outcome = std::get_if<DeviceOutcomeValue>(&event)) {
            Outcome(*outcome);
        } else if (const auto* message = std::get_if<RunMessage>(&event)) {
            std::fprintf(stderr, "%s\n", message->Text.c_str());
        }
    }
    void Outcome(const DeviceOutcomeValue& outcome) {
        const bool ok = outcome.Result == DeviceResult::Written;
        Written += ok ? 1 : 0;
        JobSeconds = std::max(JobSeconds, outcome.JobSeconds);
        if (!ok) {
            std::fprintf(stderr, "%s: %s\n", outcome.Serial.c_str(), outcome.Message.c_str());
        }
    }
    // A consumer that stalls kStall in every kStallPeriod, as a front end busy painting might.
    void MaybeStall() {
        if (!Stalls) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextStall_) {
            std::this_thread::sleep_for(kStall);
            nextStall_ = now + kStallPeriod;
        }
    }
    bool Stalls = false;
    size_t Written = 0;
    double JobSeconds = 0;  // the longest job's own time

  private:
    std::chrono::steady_clock::time_point nextStall_{};
};

// Random bytes without a block of only 0xFF, so that no job shows a warning.
CurrentImage RandomImage(uint32_t size) {
    std::minstd_rand random(2024);
    CurrentImage image;
    image.ImageVersion = {"TAVI", "", 219, 0};
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes) {
        b = static_cast<uint8_t>(random() % 255);
    }
    image.ImageData = ImagePayload(std::move(bytes), 0);
    return image;
}

struct Figures {
    double WallSeconds = 0;
    double JobSeconds = 0;
    double CpuSeconds = 0;
    bool AllWritten = false;
};

Figures WriteAtOnce(size_t devices, const std::shared_ptr<const CurrentImage>& image,
                    bool stallingConsumer = false) {
    std::vector<SimDeviceConfig> configs(devices);
    for (size_t i = 0; i < devices; ++i) {
        configs[i].Serial = "0010" + std::to_string(i + 1);
        configs[i].Latency = SimLatency::Realistic;
    }
    std::string error;
    auto backend = SimulatedBackend::WithDevices(RealClock(), configs, &error);
    if (!backend) {
        std::fprintf(stderr, "korvalin-gang-bench: %s\n", error.c_str());
        return {};
    }
    CountingEvents events;
    events.Stalls = stallingConsumer;
    StationOptions options;
    options.Action = StationAction::Write;
    options.All = true;
    Station station({*backend, [&events](const StationEvent& event) { events.Show(event); },
                     options, image, RealClock(), nullptr});

    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    station.Run();
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(end - start).count(), events.JobSeconds,
            CpuSeconds() - cpuBefore, events.Written == devices};
}

int Run(int argc, char** argv) {
    const uint32_t size =
        argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0)) : kDefaultImageBytes;
    const auto image = std::make_shared<const CurrentImage>(RandomImage(size));
    const Figures alone = WriteAtOnce(1, image);
    const Figures gang = WriteAtOnce(kGangSize, image);
    const Figures stalled = WriteAtOnce(1, image, true);
    std::fprintf(stderr, "korvalin-gang-bench: %u bytes on SectorMap30, 1 and %zu devices\n", size,
                 kGangSize);
    std::printf("alone_wall_s %.3f\n", alone.WallSeconds);
    std::printf("gang_wall_s %.3f\n", gang.WallSeconds);
    std::printf("gang_over_alone %.4f\n", gang.WallSeconds / alone.WallSeconds);
    std::printf("gang_cpu_share %.4f\n", gang.CpuSeconds / gang.WallSeconds);
    // One job's own time with its events taken by a consumer that stalls half of every second,
    // over the same job with a free consumer.
    std::printf("stalled_job_s %.3f\n", stalled.JobSeconds);
    std::printf("stalled_consumer_ratio %.4f\n", stalled.JobSeconds / alone.JobSeconds);
    return alone.AllWritten && gang.AllWritten && stalled.AllWritten ? 0 : 1;
}

}  // namespace
}  // namespace korvalin

int main(int argc, char** argv) {
    return korvalin::Run(argc, argv);
}
