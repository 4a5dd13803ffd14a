// A umockdev test bed of fake ftdi_sio USB serial devices whose ttys a test plays from the far end.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// umockdev's types, declared as its header does; the header itself (glib) clashes with Qt's macros.
typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace korvalin::testing {

// A fake USB serial device as the test bed shows it.
struct FakeTty {
    std::string SysPath;  // the tty's sysfs path
    std::string DevNode;  // e.g. /dev/ttyUSB0
    std::string UsbPath;  // the USB device's sysfs path
};

// The process must run under umockdev-wrapper. Each bench is a fresh, empty /sys and /dev.
class FakeFtdiBench {
  public:
    FakeFtdiBench();
    ~FakeFtdiBench();
    FakeFtdiBench(const FakeFtdiBench&) = delete;
    FakeFtdiBench& operator=(const FakeFtdiBench&) = delete;

    // An FTDI bridge in USB port usbPort with tty ttyUSB<ttyNumber>; emits "add" uevents.
    FakeTty AddFtdi(int usbPort, int ttyNumber, const std::string& product,
                    const std::string& serial);
    // A USB modem on the cdc_acm driver (ttyACM<ttyNumber>) and a built-in serial port (ttyS0).
    FakeTty AddAcm(int usbPort, int ttyNumber);
    FakeTty AddBuiltInSerial();

    // Unplugs a device: removes its sysfs entries and node and emits "remove" for the USB device.
    void Unplug(const FakeTty& tty);
    // Removes the device's sysfs entries and node only; its tty stays usable.
    void RemoveFromTree(const FakeTty& tty);
    // Emits one uevent without changing the tree.
    void Uevent(const std::string& sysPath, const std::string& action);

    // The far end of a tty: what the program writes arrives here and the other way round.
    int FarEnd(const FakeTty& tty);
    // Reads exactly count bytes from the far end, waiting at most about two seconds.
    std::vector<uint8_t> ReadFarEnd(const FakeTty& tty, size_t count);
    void WriteFarEnd(const FakeTty& tty, const std::vector<uint8_t>& bytes);

    // The serial-settings requests (TIOCGSERIAL, TIOCSSERIAL) made on the ttys so far, answered as
    // ftdi_sio does: "get", "set low-latency" or "set". A pty has no serial settings, so the bench
    // answers them itself; with refuse they fail with ENOTTY, as on a plain pty.
    std::vector<std::string> SerialRequests() const;
    void RefuseSerialRequests(bool refuse);

  private:
    void AddFromString(const std::string& description);
    void ForwardIoctls(const std::string& devNode);
    // Answers one serial-settings request; see SerialRequests.
    void AnswerSerialRequest(UMockdevIoctlClient* client, unsigned long request);
    friend int HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient*, void*);

    UMockdevTestbed* bed_;
    UMockdevIoctlBase* forwarder_;
    mutable std::mutex serialMutex_;  // the ioctl handler runs on umockdev's own thread
    std::vector<std::string> serialRequests_;
    std::map<std::string, std::string> serialLayers_;  // dev node -> usb-serial sysfs path
    int serialFlags_ = 0;
    bool refuseSerial_ = false;
};

}  // namespace korvalin::testing
