// korvalin-cli without the simulated bench: it lists, identifies and writes an emulated ftdi_sio
// device (umockdev) whose far end a simulated device plays, exactly as on a real bench.
#include <gtest/gtest.h>

#include <random>

#include "flash/sector_map.h"
#include "image/container_builder.h"
#include "tests/bridge/fake_ftdi_bench.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/flash/sim_far_end.h"
#include "tests/support/program_runner.h"

namespace korvalin::test {
namespace {

using nlohmann::json;

constexpr uint32_t kFirstWritableAddress = 0xA000;  // of the LPC1768's map

TEST(CliOverTty, ListsAndWritesTheEmulatedDeviceNamingItsNodeAndSlot) {
    ScratchDir dir;
    const std::vector<uint8_t> payload = ImagePayload(6000);
    const std::string image = WriteImage(dir, "image.eraw", payload.size());

    testing::FakeFtdiBench bench;
    const testing::FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
    SimDeviceConfig config;
    config.PartId = kPartLpc1768;
    config.Latency = SimLatency::None;
    SimFarEnd device(bench, tty, config);
    device.Start();

    const ToolRun list = RunProgram({KORVALIN_CLI, {"list", "--json"}, {}, dir.Path("run")});
    const ToolRun write = RunProgram({KORVALIN_CLI,
                                      {"write", image, "--json"},
                                      {"KORVALIN_HISTORY=" + dir.File("history.sqlite")},
                                      dir.Path("run")});
    device.Stop();

    EXPECT_EQ(list.ExitCode, 0) << list.Err;
    const std::vector<json> listed = Events(JsonLines(list.Out), "device");
    ASSERT_EQ(listed.size(), 1U) << list.Out;
    EXPECT_EQ(listed[0]["serial"], "00123");
    EXPECT_EQ(listed[0]["location"], tty.DevNode);
    EXPECT_EQ(listed[0]["slot"], "1-1");  // the USB port it sits in

    EXPECT_EQ(write.ExitCode, 0) << write.Err << write.Out;
    const std::vector<json> done = Events(JsonLines(write.Out), "done");
    ASSERT_EQ(done.size(), 1U) << write.Out;
    EXPECT_EQ(done[0]["ok"], true);
    EXPECT_EQ(done[0]["slot"], "1-1");
    EXPECT_TRUE(device.FlashHolds(payload, kFirstWritableAddress));
}

}  // namespace
}  // namespace korvalin::test
