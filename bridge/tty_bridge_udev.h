// The ftdi_sio serial ports the system knows about, read from udev (sysfs), for the tty bridge.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvalin {

// One tty of the kernel's ftdi_sio driver and the USB device it belongs to.
struct TtyPort {
    std::string SysPath;      // the tty's sysfs path; the list is ordered by it
    std::string DevNode;      // e.g. /dev/ttyUSB0
    std::string Description;  // the USB device's "product" attribute, empty when it has none
    std::string Serial;       // the USB device's "serial" attribute, empty when it has none
    // The USB device's name in sysfs, its port path (e.g. 1-1.4: bus 1, hub port 1, port 4): the
    // same for any device plugged into that port. Empty when the tty has no USB device above it.
    std::string Slot;
};

struct TtyPortList {
    bool Ok = false;
    std::vector<TtyPort> Ports;
    std::string Error;  // why the list could not be read, when !Ok
};

// Every tty whose USB serial driver is ftdi_sio, in a stable order (by sysfs path).
TtyPortList ListFtdiPorts();

// The latency timer in force for the tty at ttySysPath, in ms, from the usb-serial device's
// latency_timer attribute; nullopt with the reason in *why when the system does not show it.
std::optional<unsigned> ReadLatencyTimer(const std::string& ttySysPath, std::string* why);

// Whether the device at sysPath is still in sysfs (false once it is unplugged).
bool PortStillPresent(const std::string& sysPath);

}  // namespace korvalin
