// A libudev monitor whose socket the Qt event loop watches; add and remove become code 7.
#include "app/platform/udev_watcher.h"

#include <libudev.h>

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace korvalin {

// Turns udev's plug and unplug events into calls of one handler. Start builds the chain of udev
// context, monitor, subsystem filters and socket notifier; from then on the event loop calls Drain
// whenever the socket is readable, and Drain calls the handler. A step that fails in Start goes
// through Fail, which leaves the reason for Error.
UdevWatcher::UdevWatcher(ChangeHandler onChange, std::string source)
    : onChange_(std::move(onChange)), source_(std::move(source)) {}

UdevWatcher::~UdevWatcher() {
    // The notifier goes first: it watches the monitor's descriptor, which the last unref closes.
    notifier_.reset();
    if (monitor_ != nullptr) {
        udev_monitor_unref(monitor_);
    }
    if (udev_ != nullptr) {
        udev_unref(udev_);
    }
}

bool UdevWatcher::Fail(const std::string& what, int error) {
    error_ = what + ": " + (error != 0 ? std::strerror(error) : "unknown error");
    return false;
}

bool UdevWatcher::Start() {
    // The notifier is made last, so its presence means that watching is already set up.
    if (notifier_) {
        return true;
    }
    udev_ = udev_new();
    if (udev_ == nullptr) {
        return Fail("udev is not available", errno);
    }
    // Cleared so that a failure that sets no errno reads "unknown error" and not some earlier
    // call's reason.
    errno = 0;
    monitor_ = udev_monitor_new_from_netlink(udev_, source_.c_str());
    if (monitor_ == nullptr) {
        return Fail("cannot create a udev monitor (" + source_ + ")", errno);
    }
    // The filters are added before receiving is enabled; a null devtype matches every device type
    // of the subsystem.
    for (const char* subsystem : {"usb", "tty"}) {
        if (const int result =
                udev_monitor_filter_add_match_subsystem_devtype(monitor_, subsystem, nullptr);
            result < 0) {
            return Fail(std::string("cannot filter udev events on ") + subsystem, -result);
        }
    }
    if (const int result = udev_monitor_enable_receiving(monitor_); result < 0) {
        return Fail("cannot receive udev events", -result);
    }
    notifier_ =
        std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
    return true;
}

// Takes every queued event (the socket is non-blocking); only plugs and unplugs count.
void UdevWatcher::Drain() {
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(device);
        // Compared before the unref, since the action's text belongs to the device.
        const bool plugged = action != nullptr && (std::string_view(action) == "add" ||
                                                   std::string_view(action) == "remove");
        udev_device_unref(device);
        if (plugged && onChange_) {
            onChange_(kDeviceNodesChanged);
        }
    }
}

}  // namespace korvalin
