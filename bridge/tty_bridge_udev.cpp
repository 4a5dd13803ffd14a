// Lists the ftdi_sio ttys through libudev: every tty whose USB serial parent is bound to ftdi_sio.
#include "bridge/tty_bridge_udev.h"

#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace korvalin {
namespace {

// Finds the serial ports through libudev and later answers two questions about one of them.
// ListFtdiPorts walks the tty subsystem, ReadPort keeps the ttys that have a node and the right
// driver above them, and the result is sorted so that indexes repeat from scan to scan.
// ReadLatencyTimer and PortStillPresent take a sysfs path saved from such a scan and look it up
// again. Each of these calls makes its own udev context, so nothing is carried between them.
constexpr std::string_view kFtdiDriver = "ftdi_sio";

// The overload is picked by pointer type, and unique_ptr skips null. Parent devices are borrowed
// from their child and must not be wrapped in a DevicePtr.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
using UdevPtr = std::unique_ptr<udev, UdevDeleter>;
using EnumeratePtr = std::unique_ptr<udev_enumerate, UdevDeleter>;
using DevicePtr = std::unique_ptr<udev_device, UdevDeleter>;

std::string Text(const char* value) {
    return value != nullptr ? value : std::string();
}

bool HasDriver(udev_device* device, std::string_view driver) {
    // No matching ancestor gives a null device, which counts as not having the driver.
    const char* bound = device != nullptr ? udev_device_get_driver(device) : nullptr;
    return bound != nullptr && driver == bound;
}

// The USB serial layer sits between the tty and the USB interface; either carries the driver.
bool IsFtdiTty(udev_device* tty) {
    udev_device* serial = udev_device_get_parent_with_subsystem_devtype(tty, "usb-serial", nullptr);
    udev_device* interface =
        udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_interface");
    return HasDriver(serial, kFtdiDriver) || HasDriver(interface, kFtdiDriver);
}

// Fills port from one tty's sysfs entry; false when it is not an ftdi_sio tty with a node.
bool ReadPort(udev* context, const char* sysPath, TtyPort& port) {
    // The device may be unplugged between the scan and this lookup; it is then left out of the
    // list.
    DevicePtr tty(udev_device_new_from_syspath(context, sysPath));
    if (!tty || udev_device_get_devnode(tty.get()) == nullptr || !IsFtdiTty(tty.get())) {
        return false;
    }
    port.SysPath = sysPath;
    port.DevNode = udev_device_get_devnode(tty.get());
    // The parent pointers belong to tty and are freed with it.
    udev_device* usb =
        udev_device_get_parent_with_subsystem_devtype(tty.get(), "usb", "usb_device");
    // Without a USB device above it the port is still listed, with these strings unset.
    if (usb != nullptr) {
        port.Description = Text(udev_device_get_sysattr_value(usb, "product"));
        port.Serial = Text(udev_device_get_sysattr_value(usb, "serial"));
        port.Slot = Text(udev_device_get_sysname(usb));
    }
    return true;
}

}  // namespace

TtyPortList ListFtdiPorts() {
    TtyPortList list;
    UdevPtr context(udev_new());
    if (!context) {
        list.Error = std::string("udev is not available: ") + std::strerror(errno);
        return list;
    }
    EnumeratePtr enumerate(udev_enumerate_new(context.get()));
    if (!enumerate) {
        list.Error = std::string("udev enumeration failed: ") + std::strerror(errno);
        return list;
    }
    udev_enumerate_add_match_subsystem(enumerate.get(), "tty");
    // The scan returns a negative error code, unlike the calls above, which leave theirs in errno.
    if (const int result = udev_enumerate_scan_devices(enumerate.get()); result < 0) {
        list.Error = std::string("udev enumeration failed: ") + std::strerror(-result);
        return list;
    }
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
        TtyPort port;
        if (ReadPort(context.get(), udev_list_entry_get_name(entry), port)) {
            list.Ports.push_back(std::move(port));
        }
    }
    // The paths compare as text, so one through 1-10 comes before one through 1-2.
    std::sort(list.Ports.begin(), list.Ports.end(),
              [](const TtyPort& a, const TtyPort& b) { return a.SysPath < b.SysPath; });
    list.Ok = true;
    return list;
}

std::optional<unsigned> ReadLatencyTimer(const std::string& ttySysPath, std::string* why) {
    UdevPtr context(udev_new());
    DevicePtr tty(context ? udev_device_new_from_syspath(context.get(), ttySysPath.c_str())
                          : nullptr);
    udev_device* serial =
        tty ? udev_device_get_parent_with_subsystem_devtype(tty.get(), "usb-serial", nullptr)
            : nullptr;
    const char* value = serial ? udev_device_get_sysattr_value(serial, "latency_timer") : nullptr;
    if (value == nullptr) {
        *why = "the system shows no latency_timer for it";
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long ms = std::strtoul(value, &end, 10);
    // No digits leaves end at value. Text after the digits is ignored, and a number too large for
    // unsigned long comes back as ULONG_MAX and fails the range test.
    if (end == value || ms > 255) {
        *why = std::string("latency_timer reads '") + value + "'";
        return std::nullopt;
    }
    return static_cast<unsigned>(ms);
}

// False also when udev itself cannot be reached, so DeviceInfo then reports the device as
// disconnected.
bool PortStillPresent(const std::string& sysPath) {
    UdevPtr context(udev_new());
    if (!context) {
        return false;
    }
    DevicePtr device(udev_device_new_from_syspath(context.get(), sysPath.c_str()));
    return device != nullptr;
}

}  // namespace korvalin
