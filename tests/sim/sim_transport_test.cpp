// The bench behind the tool's own transport on a virtual clock: replies, latency, faults, unplug.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/transport.h"
#include "link/virtual_clock.h"
#include "sim/bench_config.h"
#include "sim/sim_bench.h"
#include "sim_test_support.h"

namespace korvalin {
namespace {

constexpr uint32_t kBufferSize = 1024;  // the identification receive buffer

class SimTransportTest : public ::testing::Test {
  protected:
    void Start(SimDeviceConfig config) {
        ASSERT_TRUE(bench.AddDevice(config));
        link.SelectDevice(config.Serial);
        ASSERT_TRUE(link.OpenDevice());
    }

    // One SendPacket and ReceivePacket; the bytes received, or none on -1.
    std::vector<uint8_t> Exchange(const std::vector<uint8_t>& request, int32_t timeoutMs) {
        if (!link.SendPacket(request.data(), static_cast<uint32_t>(request.size()))) {
            return {};
        }
        std::vector<uint8_t> buffer(kBufferSize);
        const int32_t count = link.ReceivePacket(buffer.data(), kBufferSize, timeoutMs);
        buffer.resize(count < 0 ? 0 : static_cast<size_t>(count));
        return buffer;
    }

    VirtualClock clock{5000};
    SimBench bench{clock};
    DeviceLink link{bench, clock};
};

TEST_F(SimTransportTest, IdentifiesTheDefaultDevice) {
    Start(DefaultBench().front());
    const auto firmware = Exchange(BuildRequest(cmdGetFirmwareVersion, 10, 0), 100);
    ASSERT_TRUE(IsValidIdentificationReply(firmware));
    EXPECT_EQ(ReplyText(firmware), "TAVI-2.18");
    const auto loader = Exchange(BuildRequest(cmdGetLoaderVersion, 10, 0), 200);
    EXPECT_EQ(ReplyText(loader), "TAVI-1.07");
    const auto part = Exchange(BuildRequest(cmdGetPartId, 10, 0), 200);
    EXPECT_EQ(ReplyPartId(part), 0x26013F37u);
}

TEST_F(SimTransportTest, ARealisticEraseIsAnsweredWithinTheEraseTimeout) {
    Start(DefaultBench().front());
    const uint32_t start = clock.TickMs();
    const auto reply = Exchange(simtest::EraseRequest(12), 1000);
    EXPECT_TRUE(IsValidEraseReply(reply, 12));
    EXPECT_GE(clock.TickMs() - start, kEraseLatencyMs);
}

TEST_F(SimTransportTest, ASplitReplyReachesTheToolAsItsFirstPartOnly) {
    auto config = simtest::QuietDevice();
    config.Faults = ParseFaultScript("write#1:split=6").Script;
    Start(config);
    EXPECT_EQ(Exchange(simtest::WriteRequest(10, 0xA000, 1), 1000).size(), 6u);
    // The next exchange purges what is left of it.
    EXPECT_TRUE(
        IsValidWriteReply(Exchange(simtest::WriteRequest(10, 0xA200, 1), 1000), 10, 0xA200));
}

TEST_F(SimTransportTest, AnUnpluggedDeviceFailsEveryExchangeWithinItsTimeout) {
    Start(simtest::QuietDevice());
    ASSERT_TRUE(bench.Unplug("00123"));
    std::string serial;
    std::string description;
    EXPECT_FALSE(link.DeviceInfo(&serial, &description));
    std::vector<uint8_t> buffer(kBufferSize);
    const uint32_t start = clock.TickMs();
    EXPECT_EQ(link.ReceivePacket(buffer.data(), kBufferSize, 1000), -1);
    EXPECT_LE(clock.TickMs() - start, 1000u + 10u);
    const auto request = simtest::EraseRequest(12);
    EXPECT_FALSE(link.SendPacket(request.data(), static_cast<uint32_t>(request.size())));
    link.CloseDevice();
    EXPECT_FALSE(link.OpenDevice());
}

}  // namespace
}  // namespace korvalin
