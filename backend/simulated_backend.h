// The simulated bench as a backend: its devices are the bridge, its plugs and unplugs the
// device-change events, and after a job it keeps what was written in the devices' flash files.
// Started from a bench file, it follows the file's edits on a thread of its own.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/bench_file_watch.h"
#include "backend/bridge_backend.h"
#include "link/clock.h"
#include "sim/sim_bench.h"

namespace korvalin {

class SimulatedBackend final : public IBridgeBackend {
  public:
    // An empty bench on clock; fill it through Bench().
    explicit SimulatedBackend(IClock& clock);
    // A bench holding these devices; null with why when one cannot be loaded.
    static std::unique_ptr<SimulatedBackend> WithDevices(
        IClock& clock, const std::vector<SimDeviceConfig>& devices, std::string* error);
    // The bench that KORVALIN_SIM describes, or the default device without it; null with why
    // (naming the file's line) when the file is malformed. A bench file is followed.
    static std::unique_ptr<SimulatedBackend> FromEnvironment(IClock& clock, std::string* error);

    // Where the backend's warnings go: one line each, without its end; stderr unless set here.
    using WarningSink = std::function<void(const std::string& line)>;
    void SetWarningSink(WarningSink warn);
    // Loads the bench from the file and follows its edits from then on (SimBench::Update), on the
    // watch's thread; false with why (naming the file's line) when the file cannot be loaded. An
    // edit that cannot be read or parsed, or whose new device's flash file cannot be loaded, is
    // warned about once and leaves the bench as it was. On a system where edits cannot be followed
    // the file is only loaded.
    bool FollowBenchFile(const std::string& path, std::string* error);

    ~SimulatedBackend() override;
    SimulatedBackend(const SimulatedBackend&) = delete;
    SimulatedBackend& operator=(const SimulatedBackend&) = delete;

    SimBench& Bench() { return bench_; }

    IBridge& Bridge() override { return bench_; }
    // The bench raises the events on the thread that plugged or unplugged, which may be one that
    // is inside a bridge call, or the bench file's watch. Once a call with null has returned, the
    // handler before it is not called any more.
    bool WatchDeviceChanges(DeviceChangeHandler onChange, std::string* error) override;
    bool AfterJob(std::string* error) override;

  private:
    void Forward();
    void Reread();
    void Warn(const std::string& line);

    SimBench bench_;
    // Held while the handler runs; recursive, for a handler that plugs or unplugs itself.
    std::recursive_mutex handlerMutex_;
    DeviceChangeHandler handler_;
    std::mutex warnMutex_;
    WarningSink warn_;
    // The followed file, and its text last applied or warned about: the watch thread's own.
    std::string benchPath_;
    std::string lastText_;
    std::string lastReadError_;
    BenchFileWatch watch_;  // stopped first: its thread updates the bench
};

}  // namespace korvalin
