// The tty backend's device-change events.
#include "backend/tty_backend.h"

#include <utility>

namespace korvalin {

bool TtyBackend::WatchDeviceChanges(DeviceChangeHandler onChange, std::string* error) {
    if (!onChange) {
        monitor_.Stop();
        return true;
    }
    return monitor_.Start(std::move(onChange), error);
}

}  // namespace korvalin
