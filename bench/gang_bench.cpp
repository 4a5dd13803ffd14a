// korvalin-gang-bench: four simulated devices written at once by the station engine,
// with the realistic latency model, against one device alone. Prints the gang's wall time over
// the single device's (goal: at most 1.10) and the process's CPU time over the gang's wall time
// (goal: at most 0.10).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "backend/simulated_backend.h"
#include "bench/cpu_time.h"
#include "flash/write_outcome.h"
#include "link/clock.h"
#include "station/station.h"

namespace korvalin {
namespace {

constexpr size_t kGangSize = 4;
constexpr uint32_t kDefaultImageBytes = 0x76000;  // the whole writable range of SectorMap30

// Counts the jobs that ended well; shows nothing.
class CountingEvents final : public IStationEvents {
  public:
    void Attached(const AttachedDevice&) override {}
    void TurnStarted(const AttachedDevice&) override {}
    void Identified(const DeviceIdentity&) override {}
    void Refused(const Refusal& refusal) override {
        std::fprintf(stderr, "%s: %s\n", refusal.Serial.c_str(), refusal.Message.c_str());
    }
    void JobStarted(const JobStartValue&) override {}
    void Progress(const JobProgressValue&) override {}
    void LogLine(const JobLogLine&) override {}
    void Warning(const std::string&, const std::string&, const std::string&) override {}
    void Outcome(const DeviceOutcomeValue& outcome) override {
        const bool ok = outcome.Result == DeviceResult::Written;
        Written += ok ? 1 : 0;
        if (!ok) {
            std::fprintf(stderr, "%s: %s\n", outcome.Serial.c_str(), outcome.Message.c_str());
        }
    }
    void Detached(const std::string&, const std::string&) override {}
    void Interrupted(int) override {}
    void RunError(const std::string& message) override {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    void RunWarning(const std::string& message) override {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    size_t Written = 0;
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
    double CpuSeconds = 0;
    bool AllWritten = false;
};

Figures WriteAtOnce(size_t devices, const CurrentImage& image) {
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
    StationOptions options;
    options.Action = StationAction::Write;
    options.All = true;
    Station station({*backend, events, options, &image, RealClock(), nullptr});

    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    station.Run();
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(end - start).count(), CpuSeconds() - cpuBefore,
            events.Written == devices};
}

int Run(int argc, char** argv) {
    const uint32_t size =
        argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0)) : kDefaultImageBytes;
    const CurrentImage image = RandomImage(size);
    const Figures alone = WriteAtOnce(1, image);
    const Figures gang = WriteAtOnce(kGangSize, image);
    std::fprintf(stderr, "korvalin-gang-bench: %u bytes on SectorMap30, 1 and %zu devices\n", size,
                 kGangSize);
    std::printf("alone_wall_s %.3f\n", alone.WallSeconds);
    std::printf("gang_wall_s %.3f\n", gang.WallSeconds);
    std::printf("gang_over_alone %.4f\n", gang.WallSeconds / alone.WallSeconds);
    std::printf("gang_cpu_share %.4f\n", gang.CpuSeconds / gang.WallSeconds);
    return alone.AllWritten && gang.AllWritten ? 0 : 1;
}

}  // namespace
}  // namespace korvalin

int main(int argc, char** argv) {
    return korvalin::Run(argc, argv);
}
