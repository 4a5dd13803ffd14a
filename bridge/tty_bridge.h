// The bridge over the kernel's ftdi_sio serial devices: libudev lists them, a raw tty moves bytes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "link/bridge.h"

namespace korvalin {

class OpenTty;
class TraceLog;

// Opens the ftdi_sio tty exclusively in raw mode and keeps the terminal's speed as it is; asks for
// low latency on open (the job still runs when that is refused) and records in the trace which
// latency timer is in force. Reads never block (the tool reads only what is queued); writes block
// for at most the write time-out. Every failure leaves what the system said in LastError().
class TtyBridge : public IBridge {
  public:
    // What the tool asks for on open: the low-latency flag, which ftdi_sio turns into this timer.
    static constexpr uint8_t kLatencyTimerMs = 1;

    explicit TtyBridge(TraceLog* trace = nullptr);
    ~TtyBridge() override;  // closes whatever is still open
    TtyBridge(const TtyBridge&) = delete;
    TtyBridge& operator=(const TtyBridge&) = delete;

    BridgeStatus ListCount(uint32_t* count) override;
    BridgeStatus ListDescription(uint32_t index, std::string* description) override;
    BridgeStatus ListSerial(uint32_t index, std::string* serial) override;

    BridgeStatus Open(uint32_t index, BridgeHandle* handle) override;
    BridgeStatus SetTimeouts(BridgeHandle handle, uint32_t readMs, uint32_t writeMs) override;
    // A tty offers no device reset: this discards both queues, as the bridge's reset does.
    BridgeStatus Reset(BridgeHandle handle) override;
    // The tty offers two timers: the low-latency flag's 1 ms, asked for below 16 ms, and the one in
    // sysfs (16 ms unless a udev rule or root changed it), in force when the flag is cleared.
    BridgeStatus SetLatencyTimer(BridgeHandle handle, uint8_t ms) override;
    BridgeStatus Close(BridgeHandle handle) override;

    BridgeStatus Purge(BridgeHandle handle, bool receive, bool transmit) override;
    BridgeStatus Write(BridgeHandle handle, const uint8_t* data, uint32_t length,
                       uint32_t* written) override;
    BridgeStatus QueueStatus(BridgeHandle handle, uint32_t* receiveQueued) override;
    BridgeStatus Read(BridgeHandle handle, uint8_t* buffer, uint32_t length,
                      uint32_t* read) override;
    BridgeStatus WaitForData(BridgeHandle handle, uint32_t timeoutMs) override;
    // Also checks that the device is still there: fails once it has been unplugged.
    BridgeStatus DeviceInfo(BridgeHandle handle, std::string* serial,
                            std::string* description) override;

    // What the system said about the most recent failure, for the log (empty before any).
    std::string LastError() const;
    // What the system said about the latest failed open since the previous call.
    std::string TakeOpenError() override;
    // The tty node, e.g. /dev/ttyUSB0.
    std::string ListLocation(uint32_t index) override;
    // The USB port path of the device, e.g. 1-1.4.
    std::string ListSlot(uint32_t index) override;

  private:
    struct Port;
    class Lease;

    BridgeStatus Fail(BridgeStatus status, std::string text);
    BridgeStatus FailOpen(BridgeStatus status, std::string text);
    // Sets the flag for ms and records the outcome in the trace; the failure's text, else empty.
    std::string ApplyLatencyTimer(OpenTty& tty, uint8_t ms);
    BridgeStatus ListEntry(uint32_t index, std::string* description, std::string* serial);
    void CloseAll();

    TraceLog* trace_;
    std::mutex mutex_;  // guards ports_ and each port's user count
    std::condition_variable released_;
    std::map<BridgeHandle, std::unique_ptr<Port>> ports_;
    BridgeHandle nextHandle_ = 1;

    mutable std::mutex errorMutex_;
    std::string lastError_;
    std::string openError_;  // guarded by errorMutex_
};

}  // namespace korvalin
