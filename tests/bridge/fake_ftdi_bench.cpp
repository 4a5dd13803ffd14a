// Builds fake ftdi_sio devices in a umockdev test bed and plays their ttys from the far end.
#include "tests/bridge/fake_ftdi_bench.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <umockdev.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace korvalin::testing {
namespace {

// Bound on the far end's waits: far above what a working exchange needs, only stops a hang.
constexpr auto kFarEndPatience = std::chrono::seconds(2);

// Port 2 gives /devices/pci0000:00/0000:00:14.0/usb1/1-2. The path has no /sys in front because
// the test bed descriptions name devices that way; the Add methods put /sys before the paths they
// return. The last part, 1-2, is what the tests expect as the slot.
std::string UsbDevicePath(int usbPort) {
    return "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(usbPort);
}

}  // namespace

// The emulated node's own ioctl handling answers ENOTTY (so FIONREAD would fail); every ioctl is
// passed on to the real pseudo-terminal behind the node instead, except the serial settings, which
// a pty does not have.
int HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* data) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    if (request == TIOCGSERIAL || request == TIOCSSERIAL) {
        // This branch must not complete the client itself, as AnswerSerialRequest does so on each
        // of its paths and a request gets one answer.
        static_cast<FakeFtdiBench*>(data)->AnswerSerialRequest(client, request);
        return TRUE;
    }
    int error = 0;
    const int result = umockdev_ioctl_client_execute(client, &error, nullptr);
    // Result and errno are both handed back, so an ioctl that fails on the pseudo-terminal fails
    // for the caller with the same errno.
    umockdev_ioctl_client_complete(client, result, error);
    return TRUE;
}

// Runs under serialMutex_ from start to end, so a test that switches refusal or reads the log from
// its own thread sees a request either wholly handled or not yet begun.
void FakeFtdiBench::AnswerSerialRequest(UMockdevIoctlClient* client, unsigned long request) {
    const std::lock_guard lock(serialMutex_);
    GError* error = nullptr;
    // The ioctl argument is a pointer in the caller's memory, so it is resolved to a serial_struct
    // that can be read and changed here; null means that failed.
    UMockdevIoctlData* settings = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client),
                                                              0, sizeof(serial_struct), &error);
    // A refused request leaves serialFlags_ and the sysfs timer as they were, which is why a
    // refused open still finds 16 ms in force.
    if (refuseSerial_ || settings == nullptr) {
        g_clear_error(&error);
        serialRequests_.push_back(request == TIOCGSERIAL ? "get refused" : "set refused");
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return;
    }
    // Starting from the caller's own struct means a get replaces the flags alone and returns the
    // other fields as they came.
    serial_struct serial{};
    std::memcpy(&serial, settings->data, sizeof serial);
    if (request == TIOCGSERIAL) {
        serial.flags = serialFlags_;
        umockdev_ioctl_data_update(settings, 0, reinterpret_cast<guint8*>(&serial), sizeof serial);
        serialRequests_.push_back("get");
    } else {
        // The flags are kept whole, so the next get returns just what was last set. An open that
        // reads 0 and sets low latency, then a close that puts 0 back, logs "get", "set
        // low-latency", "get", "set".
        serialFlags_ = serial.flags;
        const bool low = (serial.flags & static_cast<int>(ASYNC_LOW_LATENCY)) != 0;
        serialRequests_.push_back(low ? "set low-latency" : "set");
        // ftdi_sio shows the timer in force in sysfs: 1 ms under the flag.
        const auto layer = serialLayers_.find(umockdev_ioctl_client_get_devnode(client));
        // The directory may be gone, for example when flags are put back at close after
        // RemoveFromTree. The set still succeeds then; only the sysfs update is skipped.
        if (layer != serialLayers_.end() && access(layer->second.c_str(), F_OK) == 0) {
            umockdev_testbed_set_attribute(bed_, layer->second.c_str(), "latency_timer",
                                           low ? "1" : "16");
        }
    }
    g_object_unref(settings);
    umockdev_ioctl_client_complete(client, 0, 0);
}

// Returns a copy made under the lock, so the caller can compare it while further requests are
// being logged.
std::vector<std::string> FakeFtdiBench::SerialRequests() const {
    const std::lock_guard lock(serialMutex_);
    return serialRequests_;
}

void FakeFtdiBench::RefuseSerialRequests(bool refuse) {
    const std::lock_guard lock(serialMutex_);
    refuseSerial_ = refuse;
}

FakeFtdiBench::FakeFtdiBench()
    : bed_(umockdev_testbed_new()),
      forwarder_(UMOCKDEV_IOCTL_BASE(g_object_new(UMOCKDEV_TYPE_IOCTL_BASE, nullptr))) {
    // Without the wrapper's preloaded library, /sys and /dev would be the host's own rather than
    // the test bed's.
    if (!umockdev_in_mock_environment()) {
        throw std::runtime_error("the test must run under umockdev-wrapper");
    }
    // One forwarder serves every FTDI tty, and the handler tells them apart by the client's device
    // node. It keeps a plain pointer to this bench, so the bench must stay at its address while
    // ttys are in use.
    g_signal_connect(forwarder_, "handle-ioctl", G_CALLBACK(HandleIoctl), this);
}

FakeFtdiBench::~FakeFtdiBench() {
    g_object_unref(bed_);
    g_object_unref(forwarder_);
}

void FakeFtdiBench::ForwardIoctls(const std::string& devNode) {
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(bed_, devNode.c_str(), forwarder_, &error)) {
        // The text is copied before g_clear_error frees the message it comes from.
        const std::string text = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev: " + text);
    }
}

void FakeFtdiBench::AddFromString(const std::string& description) {
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(bed_, description.c_str(), &error)) {
        const std::string text = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev: " + text);
    }
}

// Port 1 and tty 0 give four nested levels: 1-1, 1-1:1.0, ttyUSB0 and tty/ttyUSB0. Product and
// serial sit on the outermost, so a reader starting at the tty has to climb to its USB parent.
// Port and tty number also become device minors (189:1 and 188:0), so devices present together
// need different ones.
FakeTty FakeFtdiBench::AddFtdi(int usbPort, int ttyNumber, const std::string& product,
                               const std::string& serial) {
    const std::string usb = UsbDevicePath(usbPort);
    const std::string interface = usb + "/1-" + std::to_string(usbPort) + ":1.0";
    const std::string name = "ttyUSB" + std::to_string(ttyNumber);
    const std::string serialLayer = interface + "/" + name;
    const std::string tty = serialLayer + "/tty/" + name;
    AddFromString("P: " + tty + "\nN: " + name + "\nE: DEVNAME=/dev/" + name +
                  "\nE: SUBSYSTEM=tty\nA: dev=188:" + std::to_string(ttyNumber) + "\n\n" +
                  "P: " + serialLayer +
                  "\nE: SUBSYSTEM=usb-serial\nE: DRIVER=ftdi_sio\nA: latency_timer=16\n"
                  "L: driver=../../../../../../bus/usb-serial/drivers/ftdi_sio\n\n" +
                  "P: " + interface +
                  "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=ftdi_sio\n"
                  "L: driver=../../../../../bus/usb/drivers/ftdi_sio\n\n" +
                  "P: " + usb +
                  "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=0403\n"
                  "A: idProduct=6001\nA: product=" +
                  product + "\nA: serial=" + serial + "\nA: dev=189:" + std::to_string(usbPort) +
                  "\n");
    {
        // Entered before the ioctls are forwarded, so the handler can find the layer from the
        // first request on. The key is the device node, the value a full /sys path as the
        // attribute call needs it.
        const std::lock_guard lock(serialMutex_);
        serialLayers_["/dev/" + name] = "/sys" + serialLayer;
    }
    ForwardIoctls("/dev/" + name);
    return {"/sys" + tty, "/dev/" + name, "/sys" + usb};
}

// The tty hangs directly under the USB interface, with no usb-serial layer between. ForwardIoctls
// is not called, so requests on this tty do not reach the handler or its log.
FakeTty FakeFtdiBench::AddAcm(int usbPort, int ttyNumber) {
    const std::string usb = UsbDevicePath(usbPort);
    const std::string interface = usb + "/1-" + std::to_string(usbPort) + ":1.0";
    const std::string name = "ttyACM" + std::to_string(ttyNumber);
    const std::string tty = interface + "/tty/" + name;
    AddFromString("P: " + tty + "\nN: " + name + "\nE: DEVNAME=/dev/" + name +
                  "\nE: SUBSYSTEM=tty\nA: dev=166:" + std::to_string(ttyNumber) + "\n\n" +
                  "P: " + interface +
                  "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=cdc_acm\n"
                  "L: driver=../../../../../bus/usb/drivers/cdc_acm\n\n" +
                  "P: " + usb +
                  "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=2341\n"
                  "A: idProduct=0043\nA: product=Velmorant\nA: serial=00999\nA: dev=189:" +
                  std::to_string(usbPort) + "\n");
    return {"/sys" + tty, "/dev/" + name, "/sys" + usb};
}

FakeTty FakeFtdiBench::AddBuiltInSerial() {
    const std::string tty = "/devices/platform/serial8250/tty/ttyS0";
    AddFromString("P: " + tty +
                  "\nN: ttyS0\nE: DEVNAME=/dev/ttyS0\nE: SUBSYSTEM=tty\nA: dev=4:64\n");
    // The empty UsbPath tells Unplug and RemoveFromTree that there is no USB parent to act on.
    return {"/sys" + tty, "/dev/ttyS0", ""};
}

void FakeFtdiBench::Unplug(const FakeTty& tty) {
    const std::string usb = tty.UsbPath.empty() ? tty.SysPath : tty.UsbPath;
    // The kernel hangs up the tty of an unplugged device. Here the far end goes away instead:
    // /dev/null takes the place of its descriptor, which the test bed still owns and closes later.
    const int farEnd = FarEnd(tty);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(null, farEnd);
    close(null);
    // Sent while the entries still exist, because umockdev reads the event's properties from them.
    umockdev_testbed_uevent(bed_, usb.c_str(), "remove");
    RemoveFromTree(tty);
}

void FakeFtdiBench::RemoveFromTree(const FakeTty& tty) {
    // The tty goes before its USB parent, since removing a device also removes the children below
    // it.
    umockdev_testbed_remove_device(bed_, tty.SysPath.c_str());
    if (!tty.UsbPath.empty()) {
        umockdev_testbed_remove_device(bed_, tty.UsbPath.c_str());
    }
}

void FakeFtdiBench::Uevent(const std::string& sysPath, const std::string& action) {
    umockdev_testbed_uevent(bed_, sysPath.c_str(), action.c_str());
}

int FakeFtdiBench::FarEnd(const FakeTty& tty) {
    // The descriptor is borrowed from the test bed, so callers must not close it.
    return umockdev_testbed_get_dev_fd(bed_, tty.DevNode.c_str());
}

std::vector<uint8_t> FakeFtdiBench::ReadFarEnd(const FakeTty& tty, size_t count) {
    const int fd = FarEnd(tty);
    std::vector<uint8_t> bytes;
    const auto giveUp = std::chrono::steady_clock::now() + kFarEndPatience;
    while (bytes.size() < count && std::chrono::steady_clock::now() < giveUp) {
        // The short poll lets the loop look at its deadline again about every 10 ms. When time
        // runs out, the bytes read so far are returned, so a result shorter than count means the
        // rest never came.
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 10) <= 0 || (ready.revents & POLLIN) == 0) {
            // Until the program opens its end, the far end reports a hang-up: try again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        uint8_t chunk[512];
        // Never asks for more than is still missing, so later bytes stay for the next call: for a
        // count of 600, a first read of 512 is followed by one of at most 88.
        const ssize_t n = read(fd, chunk, std::min(sizeof chunk, count - bytes.size()));
        if (n > 0) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    }
    return bytes;
}

void FakeFtdiBench::WriteFarEnd(const FakeTty& tty, const std::vector<uint8_t>& bytes) {
    const int fd = FarEnd(tty);
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            throw std::runtime_error("cannot write to the far end");
        }
        // A short write moves on by what was taken: after 4 of 10 bytes, the next write sends 6
        // from offset 4. An interrupted or full write adds nothing and is tried again.
        sent += n > 0 ? static_cast<size_t>(n) : 0;
    }
}

}  // namespace korvalin::testing
