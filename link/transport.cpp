// The bridge link: open, close, whole-packet send and reply receive, safe across two threads.
#include "link/transport.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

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

}  // namespace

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

bool DeviceLink::OpenDevice() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return !state_->closing; });
    if (state_->handle != kNoBridgeHandle) {
        return true;
    }

    // The enumeration index of the selected device, or the first device when none was selected.
    uint32_t index = 0;
    if (state_->selectedSerial) {
        uint32_t count = 0;
        if (bridge_.ListCount(&count) != BridgeStatus::Ok) {
            return false;
        }
        index = count;
        for (uint32_t i = 0; i < count && index == count; ++i) {
            std::string serial;
            if (bridge_.ListSerial(i, &serial) == BridgeStatus::Ok &&
                ListedText(serial) == *state_->selectedSerial) {
                index = i;
            }
        }
        if (index == count) {
            return false;
        }
    }

    BridgeHandle handle = kNoBridgeHandle;
    if (bridge_.Open(index, &handle) != BridgeStatus::Ok || handle == kNoBridgeHandle) {
        return false;
    }
    if (bridge_.SetTimeouts(handle, kReadTimeoutMs, kWriteTimeoutMs) != BridgeStatus::Ok) {
        bridge_.Reset(handle);
        bridge_.Close(handle);
        return false;
    }
    state_->handle = handle;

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
        if (state_->handle == kNoBridgeHandle ||
            bridge_.Write(state_->handle, data + offset, chunk, &written) != BridgeStatus::Ok ||
            written != chunk) {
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
    int32_t result = -1;

    std::unique_lock lock(state_->mutex, std::defer_lock);
    // Queue count, 0 when the bridge delivers none.
    const auto queued = [this](BridgeHandle handle) {
        uint32_t count = 0;
        if (bridge_.QueueStatus(handle, &count) != BridgeStatus::Ok) {
            count = 0;
        }
        return count;
    };

    for (;;) {
        const uint32_t elapsed = clock_.TickMs() - start;
        if (static_cast<int64_t>(elapsed) > static_cast<int64_t>(timeoutMs)) {
            break;
        }
        lock.lock();
        const BridgeHandle handle = state_->handle;
        if (handle == kNoBridgeHandle) {
            break;
        }
        if (queued(handle) == 0) {
            // Sleeps until data arrives or the slice ends; at least 1 ms so time always moves on.
            const uint32_t remaining = static_cast<uint32_t>(timeoutMs) - elapsed;
            ++state_->waiting;
            lock.unlock();
            bridge_.WaitForData(handle, std::clamp(remaining, uint32_t{1}, kWaitSliceMs));
            lock.lock();
            --state_->waiting;
            lock.unlock();
            state_->changed.notify_all();
            continue;
        }
        // The second count is what is read; bytes that came between the two stay for later.
        const uint32_t count = queued(handle);
        if (count == 0 || count > capacity) {
            break;
        }
        uint32_t read = 0;
        if (bridge_.Read(handle, buffer, count, &read) == BridgeStatus::Ok) {
            constexpr uint32_t kMaxResult = std::numeric_limits<int32_t>::max();
            result = static_cast<int32_t>(std::min({read, count, kMaxResult}));
        }
        break;
    }
    if (lock.owns_lock()) {
        lock.unlock();
    }
    if (trace_ != nullptr) {
        trace_->Received(buffer, result);
    }
    return result;
}

bool DeviceLink::DeviceInfo(std::string* serial, std::string* description) {
    const std::lock_guard lock(state_->mutex);
    return state_->handle != kNoBridgeHandle &&
           bridge_.DeviceInfo(state_->handle, serial, description) == BridgeStatus::Ok;
}

}  // namespace korvalin
