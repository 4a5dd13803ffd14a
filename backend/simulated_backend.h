// The simulated bench as a backend: its devices are the bridge, its plugs and unplugs the
// device-change events, and after a job it keeps what was written in the devices' flash files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backend/bridge_backend.h"
#include "link/clock.h"
#include "sim/sim_bench.h"

namespace korvalin {

class SimulatedBackend final : public IBridgeBackend {
  public:
    // An empty bench on clock; fill it through Bench().
    explicit SimulatedBackend(IClock& clock) : bench_(clock) {}
    // A bench holding these devices; null with why when one cannot be loaded.
    static std::unique_ptr<SimulatedBackend> WithDevices(
        IClock& clock, const std::vector<SimDeviceConfig>& devices, std::string* error);
    // The bench that KORVALIN_SIM describes, or the default device without it; null with why
    // (naming the file's line) when the file is malformed.
    static std::unique_ptr<SimulatedBackend> FromEnvironment(IClock& clock, std::string* error);

    ~SimulatedBackend() override;
    SimulatedBackend(const SimulatedBackend&) = delete;
    SimulatedBackend& operator=(const SimulatedBackend&) = delete;

    SimBench& Bench() { return bench_; }

    IBridge& Bridge() override { return bench_; }
    // The bench raises the events on the thread that plugged or unplugged, which may be one that
    // is inside a bridge call.
    bool WatchDeviceChanges(DeviceChangeHandler onChange, std::string* error) override;
    bool AfterJob(std::string* error) override;

  private:
    SimBench bench_;
};

}  // namespace korvalin
