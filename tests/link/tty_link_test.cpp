// The device link's exchanges over the tty bridge, with the test playing the device's end.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "link/transport.h"
#include "link/tty_bridge.h"
#include "tests/link/fake_ftdi_bench.h"

namespace korvalin {
namespace {

using testing::FakeFtdiBench;
using testing::FakeTty;

// Generous for bytes crossing a pseudo-terminal; the receive returns as soon as they are there.
constexpr int32_t kReplyTimeoutMs = 500;
// A receive that is expected to end without a reply: it lasts this long.
constexpr int32_t kShortReplyTimeoutMs = 200;

class TtyLinkTest : public ::testing::Test {
  protected:
    FakeFtdiBench bench;
    TtyBridge bridge;
    DeviceLink link{bridge, RealClock()};
};

TEST_F(TtyLinkTest, OneExchangeCrossesTheLinkUnchanged) {
    const FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
    ASSERT_TRUE(link.OpenDevice()) << bridge.LastError();

    // 130 bytes: three chunks of the link's sends.
    std::vector<uint8_t> request(130);
    for (size_t i = 0; i < request.size(); ++i) {
        request[i] = static_cast<uint8_t>(255 - i);
    }
    ASSERT_TRUE(link.SendPacket(request.data(), static_cast<uint32_t>(request.size())));
    EXPECT_EQ(bench.ReadFarEnd(tty, request.size()), request);

    const std::vector<uint8_t> reply{14, 0, 14, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x0D};
    bench.WriteFarEnd(tty, reply);
    std::vector<uint8_t> received(64);
    const int32_t count = link.ReceivePacket(received.data(), 64, kReplyTimeoutMs);
    ASSERT_EQ(count, 14);
    received.resize(14);
    EXPECT_EQ(received, reply);
    link.CloseDevice();
}

TEST_F(TtyLinkTest, OpensTheSelectedDeviceAmongSeveral) {
    bench.AddFtdi(1, 0, "Velmorant", "00777");
    const FakeTty second = bench.AddFtdi(2, 1, "Velmorant", "00123");
    link.SelectDevice("00123");
    ASSERT_TRUE(link.OpenDevice()) << bridge.LastError();

    std::string serial;
    std::string description;
    ASSERT_TRUE(link.DeviceInfo(&serial, &description));
    EXPECT_EQ(serial, "00123");
    const uint8_t byte = 0x5A;
    ASSERT_TRUE(link.SendPacket(&byte, 1));
    EXPECT_EQ(bench.ReadFarEnd(second, 1), std::vector<uint8_t>{0x5A});
    link.CloseDevice();
}

// A receive under way on a second thread while the device goes (run again under ThreadSanitizer).
class TtyLinkThreads : public TtyLinkTest {};

TEST_F(TtyLinkThreads, UnplugDuringAReceiveEndsItWithNoReply) {
    const FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
    ASSERT_TRUE(link.OpenDevice()) << bridge.LastError();

    std::vector<uint8_t> buffer(64);
    auto receive = std::async(
        std::launch::async, [&] { return link.ReceivePacket(buffer.data(), 64, kReplyTimeoutMs); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bench.Unplug(tty);
    EXPECT_EQ(receive.get(), -1);

    std::string serial;
    std::string description;
    EXPECT_FALSE(link.DeviceInfo(&serial, &description));
    const uint8_t byte = 0;
    EXPECT_FALSE(link.SendPacket(&byte, 1));
    link.CloseDevice();
    EXPECT_FALSE(link.IsOpen());
}

}  // namespace
}  // namespace korvalin
