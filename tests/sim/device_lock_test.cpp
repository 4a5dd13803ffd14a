// The simulated device's exclusive open across benches (as across programs), and the flash file
// shared by them.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/sim_bench.h"
#include "sim_test_support.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/virtual_clock.h"
#include "text/render.h"

namespace korvalin {
namespace {

using simtest::Exchange;
using simtest::QuietDevice;
using simtest::ReplyCode;
using simtest::WriteRequest;

// Two benches on one flash file are two processes on one device: one opener at a time, as the
// bridge's driver allows; each sees what the other wrote, and neither saves its stale copy over
// the other's write.
TEST(SimBenchDeviceLock, OneDeviceHasOneOpenerAndEachSeesTheOthersWrites) {
    test::ScratchDir dir;
    auto config = QuietDevice();
    config.FlashPath = dir.File("device.bin");
    VirtualClock clock;
    SimBench first(clock);
    SimBench second(clock);
    ASSERT_TRUE(first.AddDevice(config));
    ASSERT_TRUE(second.AddDevice(config));

    BridgeHandle mine = kNoBridgeHandle;
    BridgeHandle theirs = kNoBridgeHandle;
    ASSERT_EQ(first.Open(0, &mine), BridgeStatus::Ok);
    EXPECT_EQ(second.Open(0, &theirs), BridgeStatus::DeviceNotOpened);
    EXPECT_EQ(second.TakeOpenError(), OperatorText(TextId::BridgeInUse, {"00123"}));
    EXPECT_EQ(ReplyCode(Exchange(first, mine, WriteRequest(10, 0xA200, 3))), stOk);
    ASSERT_EQ(first.Close(mine), BridgeStatus::Ok);

    ASSERT_EQ(second.Open(0, &theirs), BridgeStatus::Ok);  // free again
    EXPECT_EQ(first.Open(0, &mine), BridgeStatus::DeviceNotOpened);
    const auto seen = second.ReadFlash("00123");
    EXPECT_TRUE(
        std::equal(seen.begin() + 0xA200, seen.begin() + 0xA400, simtest::Block(3).begin()));
    ASSERT_EQ(second.Close(theirs), BridgeStatus::Ok);

    // The second bench changed nothing: its save leaves the first one's write in the file.
    std::string error;
    EXPECT_TRUE(second.SaveFlash(&error)) << error;
    SimBench third(clock);
    ASSERT_TRUE(third.AddDevice(config));
    const auto kept = third.ReadFlash("00123");
    EXPECT_TRUE(
        std::equal(kept.begin() + 0xA200, kept.begin() + 0xA400, simtest::Block(3).begin()));
}

}  // namespace
}  // namespace korvalin
