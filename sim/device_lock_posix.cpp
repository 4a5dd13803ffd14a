// The device lock as flock(2) on the lock file: released by the kernel when the process ends,
// however it ends, so a killed program never leaves a device locked.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/device_lock.h"

namespace korvalin {

struct DeviceLock::System {
    int Fd = -1;
};

std::string DeviceLockPath(const std::string& flashPath) {
    return flashPath + ".lock";
}

std::unique_ptr<DeviceLock> DeviceLock::Take(const std::string& flashPath, std::string* error,
                                             bool* held) {
    *held = false;
    const std::string path = DeviceLockPath(flashPath);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        ::close(fd);
        *held = reason == EWOULDBLOCK;
        *error = path + ": " + std::strerror(reason);
        return nullptr;
    }
    auto system = std::make_unique<System>();
    system->Fd = fd;
    return std::unique_ptr<DeviceLock>(new DeviceLock(std::move(system)));
}

DeviceLock::DeviceLock(std::unique_ptr<System> system) : system_(std::move(system)) {}

DeviceLock::~DeviceLock() {
    ::close(system_->Fd);  // closing the last descriptor lets go of the flock
}

}  // namespace korvalin
