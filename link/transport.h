// The one bridge link of the tool: open, close, send a whole packet, receive a reply.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/bridge.h"
#include "link/clock.h"

namespace korvalin {

class TraceLog;
struct PacketHeader;

// Safe to use from the main thread and one job thread at once: CloseDevice on one thread makes
// the other thread's pending and later SendPacket and ReceivePacket fail.
class DeviceLink {
  public:
    DeviceLink(IBridge& bridge, IClock& clock, TraceLog* trace = nullptr);
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // The device the search matched, by serial number; OpenDevice opens that one (the first listed
    // device when none was chosen).
    void SelectDevice(const std::string& serial);

    // Makes sure a bridge device is open; true when it is open on return. An open device is reused
    // without calling the bridge. Otherwise opens the selected device, found by listing the serial
    // numbers (fails when it is no longer listed, rather than opening some other device), or the
    // first listed device when none was selected; then sets 500 ms read and write time-outs,
    // closing it again if that fails.
    bool OpenDevice();
    // Resets and closes the open device, if any, ignoring both results. A receive waiting on
    // another thread returns -1 within about 10 ms; the close waits for that.
    void CloseDevice();
    bool IsOpen() const;

    // Purges both queues, then writes all bytes in 64-byte chunks with a 1 ms pause between chunks.
    // Remembers the packet's header, and the one before, for the receive.
    bool SendPacket(const uint8_t* data, uint32_t length);
    // Zero-fills buffer and assembles one reply in it: reads as bytes arrive until they reach the
    // Size its header states (bytes queued right behind it are read too: a longer reply stays
    // longer, and the reply rules refuse it), or until timeoutMs has passed. When the header states
    // more than comes, what came is handed over after a quiet spell longer than the bridge's
    // latency timer. A reply left over from the exchange before (it fits the earlier request and
    // not the last one sent, or repeats the whole reply handed over for a different earlier
    // request) is dropped and the wait goes on. Returns the number of bytes, what
    // came when the time-out ends a partial reply, or -1 (nothing in time, the link closed or
    // failing, more bytes than capacity).
    int32_t ReceivePacket(uint8_t* buffer, uint32_t capacity, int32_t timeoutMs);

    // Serial number and description of the open device (the presence check); false when closed or
    // when the bridge call fails.
    bool DeviceInfo(std::string* serial, std::string* description);
    // True when the device open on this link has gone: a bridge call of a send or a receive failed
    // (not a reply that stayed away), and the bridge no longer knows the open device or no longer
    // lists the selected one. False while the link is closed: a close is no unplug.
    bool DeviceGone();

    IBridge& Bridge() { return bridge_; }
    IClock& Clock() { return clock_; }

  private:
    struct State;
    struct ReplyAssembly;

    // Opening the selected device (with the lock held).
    std::optional<uint32_t> ListedIndex();
    std::optional<BridgeHandle> OpenSelected();
    bool IsSelected(BridgeHandle handle);

    // One wait for data outside the lock (held on entry, released on return), counted so that a
    // close waits for it.
    BridgeStatus WaitForData(std::unique_lock<std::mutex>& lock, BridgeHandle handle,
                             uint32_t waitMs);
    // True when the bridge lists a device of this serial number. Called with the lock held.
    bool SerialListed(const std::string& serial);
    // Reads count queued bytes behind what the reply has; false when they do not fit or the read
    // fails. Called with the lock held.
    bool ReadQueued(BridgeHandle handle, uint32_t queued, ReplyAssembly& reply);
    // With a trace: reads count queued bytes that the reply cannot take into bytes, to show them.
    void TakeForTrace(BridgeHandle handle, uint32_t count, std::vector<uint8_t>& bytes);
    // Drops replies left over from the exchange before from the front of what was read: one that
    // fits the earlier request and not this one, or the very bytes handed over for a different
    // earlier request.
    void DropLeftOvers(ReplyAssembly& reply, const PacketHeader& request,
                       const PacketHeader* earlier, const std::vector<uint8_t>& earlierReply);

    IBridge& bridge_;
    IClock& clock_;
    TraceLog* trace_;
    std::unique_ptr<State> state_;
};

}  // namespace korvalin
