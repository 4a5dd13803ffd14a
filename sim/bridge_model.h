// The receive side of an FTDI bridge: bytes from the device wait in the bridge until 62 of them
// fill a USB packet or the latency timer expires, and only then reach the host.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "link/bridge.h"

namespace korvalin {

// A full-speed USB packet holds 64 bytes, two of which are the bridge's modem status.
inline constexpr uint32_t kBridgePacketDataBytes = 62;
// How fast the device writes its reply into the bridge (about 115,200 baud), so that a reply of
// more than this many bytes takes more than one millisecond and can straddle a timer expiry.
inline constexpr uint32_t kDeviceBytesPerMs = 12;

// Pure timing model on a wrapping millisecond tick. The timer runs free: it expires every
// LatencyTimer milliseconds counted from the bridge's last transfer, and a transfer takes every
// byte that has entered by that tick (at most 62). The caller advances it with the current tick.
class BridgeModel {
  public:
    BridgeModel(uint8_t latencyTimerMs, uint32_t nowMs);

    uint8_t LatencyTimer() const { return latencyTimerMs_; }
    // A new timer value counts from now.
    void SetLatencyTimer(uint8_t ms, uint32_t nowMs);

    // The device starts writing bytes at startMs, kDeviceBytesPerMs bytes each millisecond.
    void DeviceWrites(std::span<const uint8_t> bytes, uint32_t startMs);
    // Milliseconds the device takes to write a reply of this length (0 for up to 12 bytes).
    static uint32_t WriteDurationMs(std::size_t length);

    // Carries out every transfer due by nowMs and returns the bytes they brought to the host.
    std::vector<uint8_t> Transfer(uint32_t nowMs);
    // The tick of the next transfer, when bytes are waiting in the bridge.
    std::optional<uint32_t> NextTransferMs() const;
    bool Empty() const { return buffered_.empty(); }
    // Drops what waits in the bridge (a purge of the receive side).
    void Clear() { buffered_.clear(); }

  private:
    struct Byte {
        uint32_t EnteredMs;
        uint8_t Value;
    };

    uint8_t latencyTimerMs_;
    uint32_t lastTransferMs_;
    std::deque<Byte> buffered_;  // in the order the device wrote them
};

}  // namespace korvalin
