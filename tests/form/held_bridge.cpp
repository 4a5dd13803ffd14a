#include "tests/form/held_bridge.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace korvalin::test {

// The longest real pause of a held wait: short, so that a close under the job, which waits for
// the wait to return, is not slowed.
constexpr uint32_t kHeldWaitMs = 2;

void HeldBridge::HoldAfter(uint64_t bytes) {
    toSend_ = bytes;
    armed_ = true;
}

BridgeStatus HeldBridge::Write(BridgeHandle handle, const uint8_t* data, uint32_t length,
                               uint32_t* written) {
    const BridgeStatus status = inner_.Write(handle, data, length, written);
    if (armed_ && status == BridgeStatus::Ok) {
        const uint64_t sent = std::min<uint64_t>(*written, toSend_);
        if ((toSend_ -= sent) == 0) {
            armed_ = false;
            holding_ = true;
        }
    }
    return status;
}

BridgeStatus HeldBridge::QueueStatus(BridgeHandle handle, uint32_t* receiveQueued) {
    if (holding_) {
        *receiveQueued = 0;
        return BridgeStatus::Ok;
    }
    return inner_.QueueStatus(handle, receiveQueued);
}

BridgeStatus HeldBridge::WaitForData(BridgeHandle handle, uint32_t timeoutMs) {
    if (holding_) {
        ++heldWaits_;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, kHeldWaitMs)));
        return BridgeStatus::Ok;
    }
    return inner_.WaitForData(handle, timeoutMs);
}

}  // namespace korvalin::test
