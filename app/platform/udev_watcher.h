// Device-tree changes from udev, delivered on the Qt event loop as the device-change event.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace korvalin {

// Watches the usb and tty subsystems; every device added or removed calls the handler with
// kDeviceNodesChanged, the code the window's device-change handler re-arms its search on.
class UdevWatcher {
  public:
    static constexpr int kDeviceNodesChanged = 7;
    using ChangeHandler = std::function<void(int code)>;

    // source is the udev event source: "udev" (events after udev's rules have run, so the node's
    // group and access rights are already in place) or "kernel".
    explicit UdevWatcher(ChangeHandler onChange, std::string source = "udev");
    ~UdevWatcher();
    UdevWatcher(const UdevWatcher&) = delete;
    UdevWatcher& operator=(const UdevWatcher&) = delete;

    // Starts watching on the calling thread's event loop. False when no monitor could be made;
    // Error() then says why, for one log line ("device-change events unavailable: ...").
    bool Start();
    const std::string& Error() const { return error_; }

  private:
    void Drain();
    bool Fail(const std::string& what, int error);

    ChangeHandler onChange_;
    std::string source_;
    std::string error_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace korvalin
