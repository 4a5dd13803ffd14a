// The device lock as a lock file opened without sharing: Windows refuses a second open of it
// until the handle is closed, also when the process ends.
#include <windows.h>

#include "sim/device_lock.h"

namespace korvalin {

struct DeviceLock::System {
    HANDLE File = INVALID_HANDLE_VALUE;
};

std::string DeviceLockPath(const std::string& flashPath) {
    return flashPath + ".lock";
}

std::unique_ptr<DeviceLock> DeviceLock::Take(const std::string& flashPath, std::string* error,
                                             bool* held) {
    *held = false;
    const std::string path = DeviceLockPath(flashPath);
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD reason = GetLastError();
        *held = reason == ERROR_SHARING_VIOLATION;
        *error = path + ": Windows error " + std::to_string(reason);
        return nullptr;
    }
    auto system = std::make_unique<System>();
    system->File = file;
    return std::unique_ptr<DeviceLock>(new DeviceLock(std::move(system)));
}

DeviceLock::DeviceLock(std::unique_ptr<System> system) : system_(std::move(system)) {}

DeviceLock::~DeviceLock() {
    CloseHandle(system_->File);
}

}  // namespace korvalin
