// The bridge's receive buffer and latency timer: when the device's bytes reach the host.
#include "sim/bridge_model.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace korvalin {
namespace {

// Runs the model tick by tick and notes each transfer as (tick, bytes).
std::vector<std::pair<uint32_t, size_t>> Transfers(BridgeModel& bridge, uint32_t fromMs,
                                                   uint32_t toMs) {
    std::vector<std::pair<uint32_t, size_t>> seen;
    for (uint32_t now = fromMs; now != toMs; ++now) {
        const auto bytes = bridge.Transfer(now);
        if (!bytes.empty()) {
            seen.emplace_back(now, bytes.size());
        }
    }
    return seen;
}

struct TimingCase {
    const char* Name;
    uint8_t TimerMs;
    uint32_t OpenedMs;  // the timer counts from here
    uint32_t StartMs;   // the device starts writing
    size_t Length;      // bytes of the reply
    std::vector<std::pair<uint32_t, size_t>> Expected;
};

TEST(BridgeModel, SendsBytesAtTheTimersExpiryOrWhenAPacketIsFull) {
    const TimingCase cases[] = {
        // Expiries at 16, 32, 48...: the reply waits for the next one.
        {"16 ms timer, reply inside one period", 16, 0, 20, 14, {{32, 14}}},
        // Twelve bytes enter at 32, the last two at 33: the expiry at 32 cuts the reply in two.
        {"16 ms timer, reply straddles an expiry", 16, 0, 32, 14, {{32, 12}, {48, 2}}},
        // The 1 ms timer passes each millisecond's bytes on.
        {"1 ms timer", 1, 0, 20, 14, {{20, 12}, {21, 2}}},
        {"1 ms timer, short reply", 1, 0, 20, 10, {{20, 10}}},
        // 62 bytes fill a USB packet at 25 (the sixth millisecond of writing): sent at once, and
        // the timer counts from that transfer.
        {"a full packet does not wait", 255, 0, 20, 70, {{25, 62}, {280, 8}}},
        // The timer runs free from the last transfer (here the open at 5): 21, 37, 53...
        {"expiries counted from the open", 16, 5, 22, 10, {{37, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        BridgeModel bridge(c.TimerMs, c.OpenedMs);
        const std::vector<uint8_t> reply(c.Length, 0xAB);
        bridge.DeviceWrites(reply, c.StartMs);
        EXPECT_EQ(Transfers(bridge, c.StartMs, c.StartMs + 300), c.Expected);
        EXPECT_TRUE(bridge.Empty());
    }
}

TEST(BridgeModel, KeepsTheDevicesByteOrderAcrossTransfers) {
    BridgeModel bridge(16, 0);
    std::vector<uint8_t> reply(14);
    for (size_t i = 0; i < reply.size(); ++i) {
        reply[i] = static_cast<uint8_t>(i);
    }
    bridge.DeviceWrites(reply, 32);
    auto received = bridge.Transfer(32);
    EXPECT_EQ(received.size(), 12u);
    EXPECT_EQ(bridge.NextTransferMs(), 48u);
    const auto rest = bridge.Transfer(48);
    received.insert(received.end(), rest.begin(), rest.end());
    EXPECT_EQ(received, reply);
}

TEST(BridgeModel, ANewTimerCountsFromWhenItIsSet) {
    BridgeModel bridge(kBridgeDefaultLatencyTimerMs, 0);
    bridge.SetLatencyTimer(1, 40);
    bridge.DeviceWrites(std::vector<uint8_t>(5, 1), 40);
    EXPECT_EQ(bridge.NextTransferMs(), 41u);
    bridge.Clear();
    EXPECT_TRUE(bridge.Transfer(41).empty());
    EXPECT_FALSE(bridge.NextTransferMs().has_value());
}

TEST(BridgeModel, WorksAcrossTheTickCountersWrap) {
    BridgeModel bridge(16, 0xFFFFFFF8u);
    bridge.DeviceWrites(std::vector<uint8_t>(4, 1), 0xFFFFFFFCu);
    EXPECT_EQ(bridge.NextTransferMs(), 8u);  // 0xFFFFFFF8 + 16
    EXPECT_TRUE(bridge.Transfer(7).empty());
    EXPECT_EQ(bridge.Transfer(8).size(), 4u);
}

TEST(BridgeModel, WriteDurationIsTheDevicesByteRate) {
    EXPECT_EQ(BridgeModel::WriteDurationMs(0), 0u);
    EXPECT_EQ(BridgeModel::WriteDurationMs(kDeviceBytesPerMs), 0u);
    EXPECT_EQ(BridgeModel::WriteDurationMs(kDeviceBytesPerMs + 1), 1u);
}

}  // namespace
}  // namespace korvalin
