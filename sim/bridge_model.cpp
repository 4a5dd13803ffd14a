// The bridge's receive buffer and latency timer, as a pure function of the tick.
#include "sim/bridge_model.h"

#include <algorithm>

namespace korvalin {
namespace {

// True when tick a comes after tick b on the wrapping 32-bit millisecond counter.
bool IsLater(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) > 0;
}

}  // namespace

BridgeModel::BridgeModel(uint8_t latencyTimerMs, uint32_t nowMs)
    : latencyTimerMs_(latencyTimerMs), lastTransferMs_(nowMs) {}

void BridgeModel::SetLatencyTimer(uint8_t ms, uint32_t nowMs) {
    latencyTimerMs_ = ms;
    lastTransferMs_ = nowMs;
}

void BridgeModel::DeviceWrites(std::span<const uint8_t> bytes, uint32_t startMs) {
    // A later write never enters before bytes already waiting.
    if (!buffered_.empty() && IsLater(buffered_.back().EnteredMs, startMs)) {
        startMs = buffered_.back().EnteredMs;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        buffered_.push_back({startMs + static_cast<uint32_t>(i / kDeviceBytesPerMs), bytes[i]});
    }
}

uint32_t BridgeModel::WriteDurationMs(std::size_t length) {
    return length == 0 ? 0 : static_cast<uint32_t>((length - 1) / kDeviceBytesPerMs);
}

std::optional<uint32_t> BridgeModel::NextTransferMs() const {
    if (buffered_.empty()) {
        return std::nullopt;
    }
    // The first expiry at or after the first waiting byte entered, and after the last transfer.
    const uint32_t first = buffered_.front().EnteredMs;
    const uint32_t period = std::max<uint32_t>(latencyTimerMs_, 1);
    uint32_t periods = 1;
    if (IsLater(first, lastTransferMs_)) {
        periods = std::max<uint32_t>(1, (first - lastTransferMs_ + period - 1) / period);
    }
    const uint32_t expiry = lastTransferMs_ + periods * period;
    // A full packet goes at once, when its last byte enters before the timer expires.
    if (buffered_.size() >= kBridgePacketDataBytes) {
        const uint32_t full = buffered_[kBridgePacketDataBytes - 1].EnteredMs;
        if (IsLater(expiry, full)) {
            return full;
        }
    }
    return expiry;
}

std::vector<uint8_t> BridgeModel::Transfer(uint32_t nowMs) {
    std::vector<uint8_t> delivered;
    for (auto at = NextTransferMs(); at && !IsLater(*at, nowMs); at = NextTransferMs()) {
        std::size_t count = 0;
        while (count < buffered_.size() && count < kBridgePacketDataBytes &&
               !IsLater(buffered_[count].EnteredMs, *at)) {
            ++count;
        }
        for (std::size_t i = 0; i < count; ++i) {
            delivered.push_back(buffered_[i].Value);
        }
        buffered_.erase(buffered_.begin(), buffered_.begin() + static_cast<std::ptrdiff_t>(count));
        lastTransferMs_ = *at;
    }
    // With nothing waiting, expiries still come every period: keep the count close to now, so
    // that a long quiet spell does not make the next expiry look far in the past.
    if (buffered_.empty() && IsLater(nowMs, lastTransferMs_)) {
        const uint32_t period = std::max<uint32_t>(latencyTimerMs_, 1);
        lastTransferMs_ += (nowMs - lastTransferMs_) / period * period;
    }
    return delivered;
}

}  // namespace korvalin
