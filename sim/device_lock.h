// A simulated device's exclusive open across processes, as the real bridge refuses a second
// opener: an exclusive lock on a lock file beside the device's flash file ("<flash>.lock"), held
// while a handle is open. A device without a flash file shares nothing between processes and
// needs no lock.
#pragma once

#include <memory>
#include <string>

namespace korvalin {

class DeviceLock {
  public:
    // Takes the lock of the device whose flash file is flashPath at once, without waiting; null
    // with *error set when another handle (in this process or another) holds it, or the lock
    // file cannot be made.
    static std::unique_ptr<DeviceLock> Take(const std::string& flashPath, std::string* error,
                                            bool* held);
    ~DeviceLock();  // lets go of the lock
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

  private:
    struct System;
    explicit DeviceLock(std::unique_ptr<System> system);
    std::unique_ptr<System> system_;
};

// The lock file of the device whose flash file is flashPath.
std::string DeviceLockPath(const std::string& flashPath);

}  // namespace korvalin
