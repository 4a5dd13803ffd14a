// The USB bridge calls the tool uses, declared in our own words, with one backend per platform
// (the simulated bench, the Linux ftdi_sio tty, later a vendor library).
#pragma once

#include <cstdint>
#include <string>

namespace korvalin {

// An open bridge device; kNoBridgeHandle while nothing is open.
using BridgeHandle = std::uintptr_t;
inline constexpr BridgeHandle kNoBridgeHandle = 0;

// The bridge's latency timer after power-up, in the kernel's ftdi_sio driver and in the vendor's
// library alike: received bytes short of a USB packet wait this long before they reach the host.
inline constexpr uint8_t kBridgeDefaultLatencyTimerMs = 16;

// Result of every bridge call; Ok is 0 as in the vendor library, the other values are ours.
enum class BridgeStatus : int {
    Ok = 0,
    InvalidHandle = 1,
    DeviceNotFound = 2,
    DeviceNotOpened = 3,
    IoError = 4,
    InvalidParameter = 6,
    OtherError = 18,
};

// The bridge library as the tool sees it. Calls may come from two threads (the main thread and a
// flashing job's thread); the transport serialises them, so a backend needs no lock of its own for
// calls on one handle, but must let Close wake a thread blocked in WaitForData. The transport
// itself never closes a handle while a WaitForData on it is under way: it makes no new calls on a
// handle it is closing, waits for such a wait to return (it asks for at most about 10 ms), then
// resets and closes it.
class IBridge {
  public:
    virtual ~IBridge() = default;

    // Enumeration, in the backend's stable order.
    virtual BridgeStatus ListCount(uint32_t* count) = 0;
    virtual BridgeStatus ListDescription(uint32_t index, std::string* description) = 0;
    virtual BridgeStatus ListSerial(uint32_t index, std::string* serial) = 0;

    // Opens the device at an enumeration index.
    virtual BridgeStatus Open(uint32_t index, BridgeHandle* handle) = 0;
    virtual BridgeStatus SetTimeouts(BridgeHandle handle, uint32_t readMs, uint32_t writeMs) = 0;
    virtual BridgeStatus Reset(BridgeHandle handle) = 0;
    // The latency timer (the vendor library's FT_SetLatencyTimer): how long the bridge holds
    // received bytes short of a USB packet before it sends them on, 1 to 255 ms. A backend that
    // cannot set that exact value sets the nearest it can, or fails and leaves the timer as it was.
    virtual BridgeStatus SetLatencyTimer(BridgeHandle handle, uint8_t ms) = 0;
    virtual BridgeStatus Close(BridgeHandle handle) = 0;

    // Discards what is queued in either or both directions.
    virtual BridgeStatus Purge(BridgeHandle handle, bool receive, bool transmit) = 0;
    virtual BridgeStatus Write(BridgeHandle handle, const uint8_t* data, uint32_t length,
                               uint32_t* written) = 0;
    // Number of received bytes waiting to be read.
    virtual BridgeStatus QueueStatus(BridgeHandle handle, uint32_t* receiveQueued) = 0;
    virtual BridgeStatus Read(BridgeHandle handle, uint8_t* buffer, uint32_t length,
                              uint32_t* read) = 0;
    // The "data arrived" signal: blocks until bytes are queued, the handle is closed or timeoutMs
    // has passed, whichever comes first, without spinning. Returns Ok in every one of those cases.
    // This is the one call the transport makes outside its lock, so it may overlap other calls on
    // the same handle (never Reset or Close). A backend timed by a virtual clock lets timeoutMs
    // pass on that clock when nothing arrives, so that a receive on that clock reaches its
    // time-out.
    virtual BridgeStatus WaitForData(BridgeHandle handle, uint32_t timeoutMs) = 0;

    // Serial number and description of the open device.
    virtual BridgeStatus DeviceInfo(BridgeHandle handle, std::string* serial,
                                    std::string* description) = 0;

    // Why an open (Open, or the SetTimeouts that completes it) failed since the previous call, in
    // the system's words for the operator's log, and forgets it. Empty when none failed or the
    // backend has no words for it, which is all a backend without such words need say.
    virtual std::string TakeOpenError() { return {}; }

    // Where the device at an enumeration index is attached, for a person to find it (the tty node
    // on Linux). Empty when nothing is listed there or the backend has no such place.
    virtual std::string ListLocation(uint32_t /*index*/) { return {}; }
    // Where the device at index is attached, stable across re-plugs into the same port (USB port
    // path, location id, bench port); empty when unknown.
    virtual std::string ListSlot(uint32_t /*index*/) { return {}; }
};

// A text as the bridge library lists it: up to its first zero byte.
inline std::string ListedText(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

}  // namespace korvalin
