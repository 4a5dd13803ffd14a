// The device link's exchanges over the tty bridge, with the test playing the device's end.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "bridge/tty_bridge.h"
#include "link/packet.h"
#include "link/transport.h"
#include "station/device_constants.h"
#include "station/discovery.h"
#include "tests/bridge/fake_ftdi_bench.h"
#include "tests/station/recording_report.h"
#include "tests/support/boot_loader_reply.h"
#include "tests/support/virtual_clock.h"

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

TEST_F(TtyLinkTest, BlockWriteAndItsReplyCrossTheLinkUnchanged) {
    const FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
    ASSERT_TRUE(link.OpenDevice()) << bridge.LastError();

    // A 526-byte block write (nine chunks of the link's sends) carrying every byte value twice.
    std::vector<uint8_t> block(kWriteBlockSize);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<uint8_t>(255 - i % 256);
    }
    constexpr uint16_t kSector = 11;
    constexpr uint32_t kAddress = 0x00022000;
    const std::vector<uint8_t> request = BuildRequest(cmdWriteBlock, kSector, kAddress, block);
    ASSERT_TRUE(link.SendPacket(request.data(), static_cast<uint32_t>(request.size())));
    EXPECT_EQ(bench.ReadFarEnd(tty, request.size()), request);

    const std::vector<uint8_t> reply =
        test::ReplyBytes({kPacketHeaderSize, kPacketHeaderSize, stOk, kSector, kAddress, 0});
    bench.WriteFarEnd(tty, reply);
    std::vector<uint8_t> received(64);
    const int32_t count = link.ReceivePacket(received.data(), 64, kReplyTimeoutMs);
    ASSERT_EQ(count, int32_t{kPacketHeaderSize});
    received.resize(kPacketHeaderSize);
    EXPECT_EQ(received, reply);
    EXPECT_TRUE(IsValidReply(cmdWriteBlock, received, kSector, kAddress));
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

TEST_F(TtyLinkTest, SearchFindsTheDeviceAmongOtherSerialPortsAndSeesItGo) {
    bench.AddFtdi(1, 0, "FT232R USB UART", "A50285BI");
    bench.AddAcm(3, 0);  // describes itself as the device, but is no FTDI bridge
    const FakeTty tty = bench.AddFtdi(2, 1, "Velmorant", "00123");
    VirtualClock clock;
    test::RecordingReport report;

    const FoundDevice found = EnumerateDevices(bridge, clock, report, kDeviceDescription);
    ASSERT_TRUE(found.Found);
    EXPECT_EQ(found.Index, 1u);
    EXPECT_EQ(found.SerialNumber, 123);

    link.SelectDevice(found.SerialText);
    ASSERT_TRUE(link.OpenDevice()) << bridge.LastError();
    EXPECT_TRUE(DevicePresent(link, kDeviceDescription));
    bench.Unplug(tty);
    EXPECT_FALSE(DevicePresent(link, kDeviceDescription));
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
