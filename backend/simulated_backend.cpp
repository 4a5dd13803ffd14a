// The simulated bench behind the backend seam.
#include "backend/simulated_backend.h"

#include <utility>

#include "sim/bench_config.h"

namespace korvalin {

std::unique_ptr<SimulatedBackend> SimulatedBackend::WithDevices(
    IClock& clock, const std::vector<SimDeviceConfig>& devices, std::string* error) {
    auto backend = std::make_unique<SimulatedBackend>(clock);
    if (!backend->bench_.Load(devices, error)) {
        return nullptr;
    }
    return backend;
}

std::unique_ptr<SimulatedBackend> SimulatedBackend::FromEnvironment(IClock& clock,
                                                                    std::string* error) {
    const BenchConfigResult config = BenchConfigFromEnvironment();
    if (!config.Ok) {
        if (error != nullptr) {
            *error = config.Error;
        }
        return nullptr;
    }
    return WithDevices(clock, config.Devices, error);
}

SimulatedBackend::~SimulatedBackend() {
    bench_.SetDeviceChangeListener(nullptr);
}

bool SimulatedBackend::WatchDeviceChanges(DeviceChangeHandler onChange, std::string* /*error*/) {
    if (!onChange) {
        bench_.SetDeviceChangeListener(nullptr);
        return true;
    }
    bench_.SetDeviceChangeListener(
        [onChange = std::move(onChange)] { onChange(kDeviceNodesChanged); });
    return true;
}

bool SimulatedBackend::AfterJob(std::string* error) {
    return bench_.SaveFlash(error);
}

}  // namespace korvalin
