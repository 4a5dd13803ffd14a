// The device-change relay: work posted to the window's thread while the model exists.
#include "form/device_changes.h"

#include <mutex>
#include <utility>

#include "form/form_host.h"

namespace korvalin {

struct FormDeviceChanges::Shared {
    std::mutex mutex;  // held while posting, so that the host cannot be let go in between
    IFormHost* host = nullptr;
    DeviceChangeHandler deliver;
    // Set on the window's thread when the relay goes: work posted before then does nothing.
    bool detached = false;
};

FormDeviceChanges::FormDeviceChanges(IFormHost& host, DeviceChangeHandler deliver)
    : shared_(std::make_shared<Shared>()) {
    shared_->host = &host;
    shared_->deliver = std::move(deliver);
}

FormDeviceChanges::~FormDeviceChanges() {
    const std::lock_guard lock(shared_->mutex);
    shared_->host = nullptr;
    shared_->detached = true;
}

DeviceChangeHandler FormDeviceChanges::Listener() const {
    return [shared = shared_](int code) {
        const std::lock_guard lock(shared->mutex);
        if (shared->host != nullptr) {
            shared->host->Post([shared, code] {
                // Runs on the window's thread, as the relay's end does: no lock is needed to read.
                if (!shared->detached) {
                    shared->deliver(code);
                }
            });
        }
    };
}

}  // namespace korvalin
