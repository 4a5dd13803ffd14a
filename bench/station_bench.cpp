// korvalin-station-bench: sixteen simulated devices (realistic latency) written by the station
// window, armed, on the offscreen platform, against korvalin-cli write --all on the same bench.
// Prints station_over_cli (the window's wall time over the CLI's; goal at most 1.05), gui_p99_ms
// (the 99th percentile of the window's event-loop latency during the run, from a timer; goal at
// most 50) and station_cpu_share (the process's CPU time over the window's wall time). Then a
// second case: a new image chosen while a silent device identifies; prints image_change_ms (how
// long the choice held the window's thread) and image_change_gui_p99_ms (the event loop's latency
// around it; goal at most 50).
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "backend/simulated_backend.h"
#include "bench/cpu_time.h"
#include "history/job_history.h"
#include "image/container_builder.h"
#include "link/clock.h"
#include "station_app/station_window.h"

namespace korvalin {
namespace {

constexpr int kDevices = 16;  // the most the window shows at 1280×800 without scrolling
constexpr size_t kImageBytes = 0x10000;
constexpr int kProbeMs = 5;  // the latency probe's period
constexpr std::chrono::minutes kRunLimit{10};
// How long the image-change case watches the event loop after the change.
constexpr std::chrono::seconds kAfterChange{2};

using Clock = std::chrono::steady_clock;

// Sleeps until the next event (the window's repaint timer brings one at least every 100 ms) and
// handles what came, as the application's own loop does. processEvents with a time limit would
// not wait: it drops WaitForMoreEvents and returns at once when nothing is pending, and a loop
// around it keeps a processor busy that the station's threads need.
void WaitForEvents() {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::string MakeFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "station-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data()) == nullptr ? std::string() : pattern;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string BenchText() {
    std::string text;
    for (int i = 0; i < kDevices; ++i) {
        text += "[fixture-" + std::to_string(i + 1) + "]\nserial = " + std::to_string(3001 + i) +
                "\nlatency = realistic\n\n";
    }
    return text;
}

std::string Image() {
    std::vector<uint8_t> payload(kImageBytes);
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<uint8_t>((i * 31 + 7) % 255);  // never a block of only 0xFF
    }
    const BuildResult built = BuildContainer("TAVI-2.19", "17.12.2026", payload);
    return {built.Bytes.begin(), built.Bytes.end()};
}

double CliSeconds(const std::string& image) {
    const std::string command =
        std::string("\"") + KORVALIN_CLI + "\" write --all --simulate \"" + image + "\" >/dev/null";
    const Clock::time_point start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status != 0) {
        std::fprintf(stderr, "korvalin-cli ended with %d\n", status);
    }
    return seconds;
}

struct WindowRun {
    double Seconds = 0;
    double CpuSeconds = 0;
    double P99Ms = 0;
    bool Ok = false;
};

WindowRun RunWindow(const std::string& image, const std::string& history) {
    WindowRun run;
    std::string error;
    const std::unique_ptr<SimulatedBackend> backend =
        SimulatedBackend::FromEnvironment(RealClock(), &error);
    if (backend == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return run;
    }
    JobHistory record(history,
                      [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    std::vector<double> lateMs;
    QElapsedTimer sinceProbe;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        lateMs.push_back(
            std::max(0.0, static_cast<double>(sinceProbe.nsecsElapsed()) / 1e6 - kProbeMs));
        sinceProbe.restart();
    });
    const double cpuBefore = CpuSeconds();
    const Clock::time_point start = Clock::now();
    StationWindowDeps deps;
    deps.Backend = backend.get();
    deps.Record = &record;
    deps.Arm = true;
    deps.ImagePath = image;
    StationWindow window(std::move(deps));
    window.show();
    sinceProbe.start();
    probe.start();
    while (window.Board().Counters().Written + window.Board().Counters().Failed < kDevices &&
           Clock::now() - start < kRunLimit) {
        WaitForEvents();
    }
    run.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.CpuSeconds = CpuSeconds() - cpuBefore;
    probe.stop();
    run.Ok = window.Board().Counters().Written == kDevices;
    std::sort(lateMs.begin(), lateMs.end());
    if (!lateMs.empty()) {
        run.P99Ms = lateMs[std::min(lateMs.size() - 1, lateMs.size() * 99 / 100)];
    }
    return run;
}

// The event loop's lateness, sampled by a timer while it runs.
class LatencyProbe {
  public:
    LatencyProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kProbeMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            lateMs_.push_back(
                std::max(0.0, static_cast<double>(since_.nsecsElapsed()) / 1e6 - kProbeMs));
            since_.restart();
        });
        since_.start();
        timer_.start();
    }
    double P99Ms() {
        std::sort(lateMs_.begin(), lateMs_.end());
        return lateMs_.empty() ? 0
                               : lateMs_[std::min(lateMs_.size() - 1, lateMs_.size() * 99 / 100)];
    }

  private:
    QTimer timer_;
    QElapsedTimer since_;
    std::vector<double> lateMs_;
};

struct ImageChange {
    double ChangeMs = 0;
    double P99Ms = 0;
    bool Ok = false;
};

// Armed with one image, a silent device identifying (it takes about half a minute), the operator
// chooses another image: the window's thread must not wait for the station.
ImageChange ChangeImageWhileIdentifying(const std::string& folder, const std::string& image,
                                        const std::string& newImage) {
    ImageChange run;
    const std::string bench = folder + "/silent.ini";
    WriteFile(bench, "[fixture-silent]\nserial = 4001\nfaults = exchange:noreply\n");
    ::setenv("KORVALIN_SIM", bench.c_str(), 1);
    std::string error;
    const std::unique_ptr<SimulatedBackend> backend =
        SimulatedBackend::FromEnvironment(RealClock(), &error);
    if (backend == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return run;
    }
    StationWindowDeps deps;
    deps.Backend = backend.get();
    deps.Arm = true;
    deps.ImagePath = image;
    auto window = std::make_unique<StationWindow>(std::move(deps));
    window->show();
    const auto identifying = [&] {
        const auto& tiles = window->Board().Tiles();
        return !tiles.empty() && tiles.front().Phase == TilePhase::Identifying;
    };
    const Clock::time_point start = Clock::now();
    while (!identifying() && Clock::now() - start < kRunLimit) {
        WaitForEvents();
    }
    LatencyProbe probe;
    const Clock::time_point before = Clock::now();
    run.Ok = identifying() && window->ChooseImage(newImage);
    const Clock::time_point after = Clock::now();
    run.ChangeMs = std::chrono::duration<double, std::milli>(after - before).count();
    while (Clock::now() - after < kAfterChange) {
        WaitForEvents();
    }
    run.P99Ms = probe.P99Ms();
    // Two closes end the identification at once, as a second signal does.
    window->close();
    window->close();
    while (window->isVisible()) {
        WaitForEvents();
    }
    return run;
}

}  // namespace
}  // namespace korvalin

int main(int argc, char** argv) {
    using namespace korvalin;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string folder = MakeFolder();
    if (folder.empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string bench = folder + "/bench.ini";
    const std::string image = folder + "/fw.eraw";
    WriteFile(bench, BenchText());
    WriteFile(image, Image());
    ::setenv("KORVALIN_SIM", bench.c_str(), 1);
    ::setenv("KORVALIN_HISTORY", (folder + "/cli-history.sqlite").c_str(), 1);
    ::unsetenv("KORVALIN_CENTRAL");
    const double cli = CliSeconds(image);
    QApplication application(argc, argv);
    const WindowRun window = RunWindow(image, folder + "/station-history.sqlite");
    const std::string newImage = folder + "/fw2.eraw";
    WriteFile(newImage, Image());
    const ImageChange change = ChangeImageWhileIdentifying(folder, image, newImage);
    std::filesystem::remove_all(folder);
    if (!window.Ok) {
        std::fprintf(stderr, "the window did not write every device\n");
        return 1;
    }
    std::printf("devices %d, image %zu bytes\n", kDevices, kImageBytes);
    std::printf("cli_seconds %.2f\nstation_seconds %.2f\n", cli, window.Seconds);
    std::printf("station_over_cli %.3f (goal <= 1.05)\n", window.Seconds / cli);
    std::printf("gui_p99_ms %.1f (goal <= 50)\n", window.P99Ms);
    std::printf("station_cpu_share %.3f\n", window.CpuSeconds / window.Seconds);
    if (!change.Ok) {
        std::fprintf(stderr, "the image change during a silent identification was not taken\n");
        return 1;
    }
    std::printf("image_change_ms %.1f\n", change.ChangeMs);
    std::printf("image_change_gui_p99_ms %.1f (goal <= 50)\n", change.P99Ms);
    return 0;
}
