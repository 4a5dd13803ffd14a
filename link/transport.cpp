// The bridge link: open, close, whole-packet send and reply receive, safe across two threads.
#include "link/transport.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "link/packet.h"
#include "link/trace.h"

namespace korvalin {

namespace {

constexpr uint32_t kReadTimeoutMs = 500;   // the bridge's own read time-out; reads only take
                                           // bytes already queued, so it rarely matters
constexpr uint32_t kWriteTimeoutMs = 500;  // the bridge's own write time-out
constexpr uint32_t kChunkBytes = 64;       // one bridge write at most; the boot loader's
                                           // receive buffer is paced by it
constexpr uint32_t kChunkPauseMs = 1;      // pause between two chunks of one packet
constexpr uint32_t kWaitSliceMs = 10;      // longest single wait for data, so that a close on the
                                           // other thread is seen promptly
// A reply whose header states more bytes than came is handed over after this long without a byte:
// longer than the bridge's latency timer (16 ms unless a backend lowered it), so the rest of a
// reply the device is still sending would have arrived by then.
constexpr uint32_t kQuietGapMs = kBridgeDefaultLatencyTimerMs + 4;

}  // namespace

// The reply as it is read into the caller's buffer.
struct DeviceLink::ReplyAssembly {
    uint8_t* Buffer;
    uint32_t Capacity;
    uint32_t Have = 0;

    bool HasHeader() const { return Have >= kPacketHeaderSize; }
    uint32_t StatedSize() const { return DecodeHeader(Buffer).Size; }
    bool Complete() const { return HasHeader() && Have >= StatedSize(); }
    bool StatesMore() const { return HasHeader() && Have < StatedSize(); }
};

struct DeviceLink::State {
    // Held across every bridge call except WaitForData, and while closing.
    std::mutex mutex;
    // Signalled when a WaitForData returns and when a close has finished.
    std::condition_variable changed;
    BridgeHandle handle = kNoBridgeHandle;
    // WaitForData calls under way; a close waits for them before closing the handle.
    uint32_t waiting = 0;
    bool closing = false;
    std::optional<std::string> selectedSerial;
    // Headers of the last packet sent and of the one before, while the link is open.
    std::optional<PacketHeader> request;
    std::optional<PacketHeader> earlierRequest;
    // The reply handed over for the last packet sent, and for the one before.
    std::vector<uint8_t> reply;
    std::vector<uint8_t> earlierReply;
    // A bridge call of a send or a receive failed on the open device since it was opened.
    bool bridgeFailed = false;
};

DeviceLink::DeviceLink(IBridge& bridge, IClock& clock, TraceLog* trace)
    : bridge_(bridge), clock_(clock), trace_(trace), state_(std::make_unique<State>()) {}

DeviceLink::~DeviceLink() {
    CloseDevice();
}

void DeviceLink::SelectDevice(const std::string& serial) {
    const std::lock_guard lock(state_->mutex);
    state_->selectedSerial = serial;
}

// The enumeration index of the selected device, or of the first device when none was selected;
// nothing when the selected device is not listed.
std::optional<uint32_t> DeviceLink::ListedIndex() {
    if (!state_->selectedSerial) {
        return 0;
    }
    uint32_t count = 0;
    if (bridge_.ListCount(&count) != BridgeStatus::Ok) {
        return std::nullopt;
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::string serial;
        if (bridge_.ListSerial(i, &serial) == BridgeStatus::Ok &&
            ListedText(serial) == *state_->selectedSerial) {
            return i;
        }
    }
    return std::nullopt;
}

// Opens the selected device by its index. The bridge opens by index, and the list can change
// between the listing and the open (another device unplugged moves the later ones up): a device
// that turns out to carry another serial is closed again, and a failed open is tried again while
// the selected device has moved in the list, so a link never works on some other device.
std::optional<BridgeHandle> DeviceLink::OpenSelected() {
    constexpr int kListChanges = 3;
    std::optional<uint32_t> index = ListedIndex();
    for (int attempt = 0; attempt < kListChanges && index; ++attempt) {
        BridgeHandle handle = kNoBridgeHandle;
        if (bridge_.Open(*index, &handle) == BridgeStatus::Ok && handle != kNoBridgeHandle) {
            if (IsSelected(handle)) {
                return handle;
            }
            bridge_.Close(handle);
        }
        const std::optional<uint32_t> now = ListedIndex();
        if (now == index) {
            return std::nullopt;  // the list stands still: the open itself failed
        }
        index = now;
    }
    return std::nullopt;
}

// Whether the open device is the selected one; a bridge that cannot say is taken at its word.
bool DeviceLink::IsSelected(BridgeHandle handle) {
    if (!state_->selectedSerial) {
        return true;
    }
    std::string serial;
    std::string description;
    if (bridge_.DeviceInfo(handle, &serial, &description) != BridgeStatus::Ok ||
        ListedText(serial).empty()) {
        return true;
    }
    return ListedText(serial) == *state_->selectedSerial;
}

bool DeviceLink::OpenDevice() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return !state_->closing; });
    if (state_->handle != kNoBridgeHandle) {
        return true;
    }

    const std::optional<BridgeHandle> opened = OpenSelected();
    if (!opened) {
        return false;
    }
    const BridgeHandle handle = *opened;
    if (bridge_.SetTimeouts(handle, kReadTimeoutMs, kWriteTimeoutMs) != BridgeStatus::Ok) {
        bridge_.Reset(handle);
        bridge_.Close(handle);
        return false;
    }
    state_->handle = handle;
    state_->request.reset();
    state_->earlierRequest.reset();
    state_->reply.clear();
    state_->earlierReply.clear();
    state_->bridgeFailed = false;

    if (trace_ != nullptr) {
        std::string serial;
        std::string description;
        bridge_.DeviceInfo(handle, &serial, &description);
        trace_->Opened(ListedText(description), ListedText(serial));
    }
    return true;
}

void DeviceLink::CloseDevice() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return !state_->closing; });
    const BridgeHandle handle = state_->handle;
    if (handle == kNoBridgeHandle) {
        return;
    }
    // From here on every send and receive fails; a wait under way ends within one slice.
    state_->handle = kNoBridgeHandle;
    state_->closing = true;
    state_->changed.wait(lock, [this] { return state_->waiting == 0; });
    bridge_.Reset(handle);
    bridge_.Close(handle);
    state_->closing = false;
    lock.unlock();
    state_->changed.notify_all();
    if (trace_ != nullptr) {
        trace_->Closed();
    }
}

bool DeviceLink::IsOpen() const {
    const std::lock_guard lock(state_->mutex);
    return state_->handle != kNoBridgeHandle;
}

bool DeviceLink::SendPacket(const uint8_t* data, uint32_t length) {
    if (trace_ != nullptr) {
        trace_->Sent(data, length);
    }
    {
        // Throws away stale bytes of an earlier exchange; the result does not matter.
        const std::lock_guard lock(state_->mutex);
        state_->earlierRequest = std::exchange(state_->request, std::nullopt);
        state_->earlierReply = std::exchange(state_->reply, {});
        if (length >= kPacketHeaderSize) {
            state_->request = DecodeHeader(data);
        }
        if (state_->handle != kNoBridgeHandle) {
            bridge_.Purge(state_->handle, true, true);
        }
    }
    for (uint32_t offset = 0; offset < length; offset += kChunkBytes) {
        if (offset != 0) {
            clock_.SleepMs(kChunkPauseMs);
        }
        const uint32_t chunk = std::min(kChunkBytes, length - offset);
        uint32_t written = 0;
        const std::lock_guard lock(state_->mutex);
        if (state_->handle == kNoBridgeHandle) {
            return false;
        }
        if (bridge_.Write(state_->handle, data + offset, chunk, &written) != BridgeStatus::Ok) {
            state_->bridgeFailed = true;
            return false;
        }
        if (written != chunk) {
            return false;
        }
    }
    return true;
}

int32_t DeviceLink::ReceivePacket(uint8_t* buffer, uint32_t capacity, int32_t timeoutMs) {
    const uint32_t start = clock_.TickMs();
    if (capacity != 0) {
        std::memset(buffer, 0, capacity);
    }
    ReplyAssembly reply{buffer, capacity};
    std::optional<PacketHeader> request;
    std::optional<PacketHeader> earlier;
    std::vector<uint8_t> earlierReply;
    {
        const std::lock_guard lock(state_->mutex);
        request = state_->request;
        earlier = state_->earlierRequest;
        earlierReply = state_->earlierReply;
    }
    int32_t result = -1;
    uint32_t lastByteMs = start;
    // Bytes that came but are not handed over (more than the buffer holds), for the trace.
    std::vector<uint8_t> refused;

    std::unique_lock lock(state_->mutex, std::defer_lock);
    for (;;) {
        const uint32_t now = clock_.TickMs();
        const uint32_t elapsed = now - start;
        if (static_cast<int64_t>(elapsed) > static_cast<int64_t>(timeoutMs)) {
            result = reply.Have > 0 ? static_cast<int32_t>(reply.Have) : -1;
            break;
        }
        lock.lock();
        const BridgeHandle handle = state_->handle;
        uint32_t queued = 0;
        if (handle == kNoBridgeHandle) {
            break;  // closed
        }
        if (bridge_.QueueStatus(handle, &queued) != BridgeStatus::Ok) {
            state_->bridgeFailed = true;  // the device may have gone
            break;
        }
        if (queued == 0) {
            const uint32_t quietMs = now - lastByteMs;
            if (reply.StatesMore() && quietMs > kQuietGapMs) {
                result = static_cast<int32_t>(reply.Have);
                break;
            }
            uint32_t waitMs = std::min(static_cast<uint32_t>(timeoutMs) - elapsed, kWaitSliceMs);
            if (reply.StatesMore()) {
                waitMs = std::min(waitMs, kQuietGapMs - std::min(quietMs, kQuietGapMs));
            }
            if (WaitForData(lock, handle, std::max(waitMs, uint32_t{1})) != BridgeStatus::Ok) {
                const std::lock_guard failedLock(state_->mutex);
                state_->bridgeFailed = state_->bridgeFailed || state_->handle == handle;
                break;
            }
            continue;
        }
        // More than the buffer holds is refused unread, unless a reply left over from the
        // exchange before may be at its front: then as much as fits, to see.
        const uint32_t room = reply.Capacity - reply.Have;
        const bool mayHoldLeftOver = request && earlier;
        if (room == 0 || (queued > room && !mayHoldLeftOver)) {
            TakeForTrace(handle, queued, refused);
            break;
        }
        if (!ReadQueued(handle, std::min(queued, room), reply)) {
            break;
        }
        lastByteMs = now;
        if (request) {
            DropLeftOvers(reply, *request, earlier ? &*earlier : nullptr, earlierReply);
        }
        if (reply.Complete()) {
            // Bytes already queued behind the stated Size belong to this reply: it is longer than
            // it states, and the reply rules refuse it with them.
            if (bridge_.QueueStatus(handle, &queued) == BridgeStatus::Ok && queued != 0 &&
                !ReadQueued(handle, queued, reply)) {
                TakeForTrace(handle, queued, refused);
                break;
            }
            result = static_cast<int32_t>(reply.Have);
            break;
        }
        lock.unlock();
    }
    if (lock.owns_lock()) {
        lock.unlock();
    }
    {
        // Only a whole reply can be told again by its bytes; a piece could begin any reply.
        const std::span<const uint8_t> handedOver(buffer,
                                                  result > 0 ? static_cast<size_t>(result) : 0);
        const std::lock_guard stateLock(state_->mutex);
        state_->reply.assign(handedOver.begin(),
                             IsWholeReply(handedOver) ? handedOver.end() : handedOver.begin());
    }
    if (result < 0 && trace_ != nullptr && reply.Have + refused.size() != 0) {
        refused.insert(refused.begin(), buffer, buffer + reply.Have);
        trace_->Refused(refused.data(), static_cast<uint32_t>(refused.size()));
    } else if (trace_ != nullptr) {
        trace_->Received(buffer, result);
    }
    if (result < 0 && capacity != 0) {
        std::memset(buffer, 0, capacity);  // a refused reply leaves nothing behind
    }
    return result;
}

void DeviceLink::TakeForTrace(BridgeHandle handle, uint32_t queued, std::vector<uint8_t>& bytes) {
    // Unread, the bytes would stay queued until the next send purges them; only a trace reads
    // them first, to show what came.
    if (trace_ == nullptr || queued == 0) {
        return;
    }
    std::vector<uint8_t> queuedBytes(queued);
    uint32_t read = 0;
    if (bridge_.Read(handle, queuedBytes.data(), queued, &read) == BridgeStatus::Ok) {
        bytes.insert(bytes.end(), queuedBytes.begin(),
                     queuedBytes.begin() + std::min(read, queued));
    }
}

BridgeStatus DeviceLink::WaitForData(std::unique_lock<std::mutex>& lock, BridgeHandle handle,
                                     uint32_t waitMs) {
    ++state_->waiting;
    lock.unlock();
    const BridgeStatus status = bridge_.WaitForData(handle, waitMs);
    lock.lock();
    --state_->waiting;
    lock.unlock();
    state_->changed.notify_all();
    return status;
}

bool DeviceLink::ReadQueued(BridgeHandle handle, uint32_t queued, ReplyAssembly& reply) {
    if (queued > reply.Capacity - reply.Have) {
        return false;  // more than the buffer holds: refused, not cut
    }
    uint32_t read = 0;
    if (bridge_.Read(handle, reply.Buffer + reply.Have, queued, &read) != BridgeStatus::Ok) {
        state_->bridgeFailed = true;
        return false;
    }
    reply.Have += std::min(read, queued);
    return true;
}

void DeviceLink::DropLeftOvers(ReplyAssembly& reply, const PacketHeader& request,
                               const PacketHeader* earlier,
                               const std::vector<uint8_t>& earlierReply) {
    // The reply handed over for a different request before, come once more: a reply cannot tell
    // by its shape which of two questions of one kind it answers, but its bytes can.
    const bool otherRequest =
        earlier != nullptr && (earlier->Code != request.Code || earlier->Sector != request.Sector ||
                               earlier->Address != request.Address);
    while (reply.Have >= kPacketHeaderSize) {
        const PacketHeader header = DecodeHeader(reply.Buffer);
        const bool repeated = otherRequest && !earlierReply.empty() &&
                              reply.Have >= earlierReply.size() &&
                              std::equal(earlierReply.begin(), earlierReply.end(), reply.Buffer);
        if (!repeated && !IsLeftOverReply(header, request, earlier)) {
            return;
        }
        const uint32_t stale = repeated ? static_cast<uint32_t>(earlierReply.size())
                                        : std::min<uint32_t>(header.Size, reply.Have);
        if (trace_ != nullptr) {
            trace_->Dropped(reply.Buffer, stale);
        }
        std::memmove(reply.Buffer, reply.Buffer + stale, reply.Have - stale);
        std::memset(reply.Buffer + reply.Have - stale, 0, stale);
        reply.Have -= stale;
    }
}

bool DeviceLink::DeviceInfo(std::string* serial, std::string* description) {
    const std::lock_guard lock(state_->mutex);
    return state_->handle != kNoBridgeHandle &&
           bridge_.DeviceInfo(state_->handle, serial, description) == BridgeStatus::Ok;
}

bool DeviceLink::DeviceGone() {
    const std::lock_guard lock(state_->mutex);
    if (state_->handle == kNoBridgeHandle || !state_->bridgeFailed) {
        return false;
    }
    std::string serial;
    std::string description;
    if (bridge_.DeviceInfo(state_->handle, &serial, &description) != BridgeStatus::Ok) {
        return true;
    }
    return state_->selectedSerial && !SerialListed(*state_->selectedSerial);
}

bool DeviceLink::SerialListed(const std::string& serial) {
    uint32_t count = 0;
    if (bridge_.ListCount(&count) != BridgeStatus::Ok) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::string listed;
        if (bridge_.ListSerial(i, &listed) == BridgeStatus::Ok && ListedText(listed) == serial) {
            return true;
        }
    }
    return false;
}

}  // namespace korvalin
