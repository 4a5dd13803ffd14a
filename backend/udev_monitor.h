// Device-tree changes from udev, heard on a thread of the monitor's own: no event loop needed, so
// the window and a command-line front end receive them alike.
#pragma once

#include <string>
#include <thread>

#include "backend/bridge_backend.h"

struct udev;
struct udev_monitor;

namespace korvalin {

// Watches the usb and tty subsystems; every device added or removed calls the handler with
// kDeviceNodesChanged, on the monitor's thread.
class UdevMonitor {
  public:
    // source is the udev event source: "udev" (events after udev's rules have run, so the node's
    // group and access rights are already in place) or "kernel".
    explicit UdevMonitor(std::string source = "udev");
    ~UdevMonitor();  // stops
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

    // Starts the thread that calls onChange; a running monitor is stopped first. False with why
    // ("cannot create a udev monitor (udev): ...") when no monitor could be made.
    bool Start(DeviceChangeHandler onChange, std::string* error);
    // Returns once the thread has ended: the handler is not called any more.
    void Stop();

  private:
    bool Fail(const std::string& what, int error, std::string* text);
    void Release();
    void Run();
    void Drain();

    std::string source_;
    DeviceChangeHandler onChange_;  // the thread's own while it runs
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int stopFd_ = -1;  // an eventfd that ends the thread's wait
    std::thread thread_;
};

}  // namespace korvalin
