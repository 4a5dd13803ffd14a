// A libudev monitor whose socket a thread polls beside a stop signal; add and remove become 7.
#include "backend/udev_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace korvalin {

UdevMonitor::UdevMonitor(std::string source) : source_(std::move(source)) {}

UdevMonitor::~UdevMonitor() {
    Stop();
}

bool UdevMonitor::Fail(const std::string& what, int error, std::string* text) {
    if (text != nullptr) {
        *text = what + ": " + (error != 0 ? std::strerror(error) : "unknown error");
    }
    Release();
    return false;
}

void UdevMonitor::Release() {
    if (monitor_ != nullptr) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
    if (udev_ != nullptr) {
        udev_unref(udev_);
        udev_ = nullptr;
    }
    if (stopFd_ >= 0) {
        ::close(stopFd_);
        stopFd_ = -1;
    }
}

bool UdevMonitor::Start(DeviceChangeHandler onChange, std::string* error) {
    Stop();
    udev_ = udev_new();
    if (udev_ == nullptr) {
        return Fail("udev is not available", errno, error);
    }
    errno = 0;
    monitor_ = udev_monitor_new_from_netlink(udev_, source_.c_str());
    if (monitor_ == nullptr) {
        return Fail("cannot create a udev monitor (" + source_ + ")", errno, error);
    }
    for (const char* subsystem : {"usb", "tty"}) {
        if (const int result =
                udev_monitor_filter_add_match_subsystem_devtype(monitor_, subsystem, nullptr);
            result < 0) {
            return Fail(std::string("cannot filter udev events on ") + subsystem, -result, error);
        }
    }
    if (const int result = udev_monitor_enable_receiving(monitor_); result < 0) {
        return Fail("cannot receive udev events", -result, error);
    }
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        return Fail("cannot make the udev monitor's stop signal", errno, error);
    }
    onChange_ = std::move(onChange);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void UdevMonitor::Stop() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        if (::write(stopFd_, &one, sizeof one) < 0) {
            // Cannot happen for a fresh counter; the thread would then wait for the next event.
        }
        thread_.join();
    }
    onChange_ = nullptr;
    Release();
}

// Waits for events or the stop signal; an error of the wait itself ends the events too.
void UdevMonitor::Run() {
    pollfd watched[] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (watched[1].revents != 0) {
            return;
        }
        if (watched[0].revents != 0) {
            Drain();
        }
    }
}

// Takes every queued event (the socket is non-blocking); only plugs and unplugs count.
void UdevMonitor::Drain() {
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(device);
        const bool plugged = action != nullptr && (std::string_view(action) == "add" ||
                                                   std::string_view(action) == "remove");
        udev_device_unref(device);
        if (plugged && onChange_) {
            onChange_(kDeviceNodesChanged);
        }
    }
}

}  // namespace korvalin
