// The simulated bench behind the backend seam.
#include "backend/simulated_backend.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "sim/bench_config.h"

namespace korvalin {

// Builds a simulated bench from a device list or a bench file and passes its device changes to one
// handler. A followed file is first loaded whole by FollowBenchFile; after that Reread, on the
// watch's thread, applies changed text as an update. Bench changes reach the handler through
// Forward, and warnings leave through Warn, each under its own mutex.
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
    // A variable set to an empty string counts as unset and falls through to
    // BenchConfigFromEnvironment.
    if (const char* path = std::getenv(kBenchFileVariable); path != nullptr && *path != '\0') {
        auto backend = std::make_unique<SimulatedBackend>(clock);
        if (!backend->FollowBenchFile(path, error)) {
            return nullptr;
        }
        return backend;
    }
    const BenchConfigResult config = BenchConfigFromEnvironment();
    if (!config.Ok) {
        if (error != nullptr) {
            *error = config.Error;
        }
        return nullptr;
    }
    return WithDevices(clock, config.Devices, error);
}

SimulatedBackend::SimulatedBackend(IClock& clock) : bench_(clock) {
    bench_.SetDeviceChangeListener([this] { Forward(); });
}

SimulatedBackend::~SimulatedBackend() {
    // The watch's thread ends first, because Reread uses the bench and the warning sink; only then
    // is the listener that captures this taken off.
    watch_.Stop();
    bench_.SetDeviceChangeListener(nullptr);
}

void SimulatedBackend::SetWarningSink(WarningSink warn) {
    std::lock_guard lock(warnMutex_);
    warn_ = std::move(warn);
}

void SimulatedBackend::Warn(const std::string& line) {
    std::lock_guard lock(warnMutex_);
    if (warn_) {
        warn_(line);
    } else {
        std::fprintf(stderr, "korvalin: %s\n", line.c_str());
    }
}

// The folder is watched before the file is read, so that no edit falls between the two.
bool SimulatedBackend::FollowBenchFile(const std::string& path, std::string* error) {
    // Ends an earlier watch, whose thread could otherwise run Reread on the bench and the fields
    // replaced below.
    watch_.Stop();
    std::string watchError;
    const bool watched = watch_.Open(path, &watchError);
    const BenchFileText file = ReadBenchFileText(path);
    if (!file.Ok) {
        if (error != nullptr) {
            *error = file.Error;
        }
        return false;
    }
    const BenchConfigResult config = ParseBenchFile(path, file.Text);
    if (!config.Ok) {
        if (error != nullptr) {
            *error = config.Error;
        }
        return false;
    }
    if (!bench_.Load(config.Devices, error)) {
        return false;
    }
    if (!watched && !watchError.empty()) {
        Warn("the bench file's edits are not followed: " + watchError);
    }
    // Set before Start, since Reread uses these three on the watch's thread without a lock.
    benchPath_ = path;
    lastText_ = file.Text;
    lastReadError_.clear();
    if (watched) {
        watch_.Start([this] { Reread(); });
    }
    return true;
}

// On the watch's thread. The text is compared with the one last seen, so that the several events
// of one save apply it, or warn about it, once.
void SimulatedBackend::Reread() {
    const BenchFileText file = ReadBenchFileText(benchPath_);
    if (!file.Ok) {
        if (file.Error != lastReadError_) {
            lastReadError_ = file.Error;
            Warn(file.Error + "; the bench stays as it was");
        }
        return;
    }
    // A good read forgets the last failure, so the same error is warned about again if it comes
    // back.
    lastReadError_.clear();
    if (file.Text == lastText_) {
        return;
    }
    // Stored before parsing, so a malformed text is remembered too: if one save raises two events,
    // the first warns and the second finds equal text and returns.
    lastText_ = file.Text;
    const BenchConfigResult config = ParseBenchFile(benchPath_, file.Text);
    std::string error = config.Error;
    // Update is skipped after a failed parse, which leaves the parser's reason in error for the
    // warning.
    if (!config.Ok || !bench_.Update(config.Devices, &error)) {
        Warn(error + "; the bench stays as it was");
    }
}

bool SimulatedBackend::WatchDeviceChanges(DeviceChangeHandler onChange, std::string* /*error*/) {
    std::lock_guard lock(handlerMutex_);  // a call in flight ends first
    handler_ = std::move(onChange);
    return true;
}

void SimulatedBackend::Forward() {
    std::lock_guard lock(handlerMutex_);
    if (handler_) {
        handler_(kDeviceNodesChanged);
    }
}

bool SimulatedBackend::AfterJob(std::string* error) {
    return bench_.SaveFlash(error);
}

}  // namespace korvalin
