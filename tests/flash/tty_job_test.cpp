// A whole job through the tty bridge: search, identification and every sector written into a
// simulated device that plays the far end of an emulated ftdi_sio tty.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bridge/tty_bridge.h"
#include "fake_main_thread.h"
#include "flash/hand_over_queue.h"
#include "flash/packet_port.h"
#include "flash/sector_map.h"
#include "flash/write_firmware.h"
#include "link/transport.h"
#include "recording_feed.h"
#include "sim/fault_script.h"
#include "sim_far_end.h"
#include "station/device_constants.h"
#include "station/discovery.h"
#include "station/identification.h"
#include "tests/bridge/fake_ftdi_bench.h"

namespace korvalin::test {
namespace {

constexpr uint32_t kPartId = 0x26013F37;  // LPC1768

class SilentReport final : public IOperatorReport {
  public:
    void AddLog(const std::string& line) override { Log.push_back(line); }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    void ShowResult(const std::string&, bool) override {}
    std::vector<std::string> Log;
    std::vector<std::string> Errors;
};

// Random bytes with a run of 0xFF longer than a sector of the low flash in the middle.
std::vector<uint8_t> ImageWithErasedRun(uint32_t size) {
    std::minstd_rand random(size);
    std::vector<uint8_t> image(size);
    for (auto& b : image) {
        b = static_cast<uint8_t>(random());
    }
    std::fill_n(image.begin() + size / 3, 6000, uint8_t{0xFF});
    return image;
}

// What the device held before: anything but the image.
std::vector<uint8_t> OldFlash() {
    std::minstd_rand random(3);
    std::vector<uint8_t> flash(kFlashSize);
    for (auto& b : flash) {
        b = static_cast<uint8_t>(random());
    }
    return flash;
}

// The device's fault script: every reply whole, or every reply written to the tty in two pieces
// a few milliseconds apart (the first piece inside the header), as a bridge with a short latency
// timer delivers a reply that straddles an expiry.
class TtyJobThreads : public ::testing::TestWithParam<const char*> {
  protected:
    TtyJobThreads()
        : tty(bench.AddFtdi(1, 0, "Velmorant", "00123")), device(bench, tty, Config(GetParam())) {
        device.LoadFlash(OldFlash());
        device.Start();
    }

    static SimDeviceConfig Config(const char* faults) {
        SimDeviceConfig config;
        config.Faults = ParseFaultScript(faults).Script;
        config.Mode = SimMode::Loader;
        config.PartId = kPartId;
        config.Latency = SimLatency::None;
        return config;
    }

    testing::FakeFtdiBench bench;
    testing::FakeTty tty;
    SimFarEnd device;
    TtyBridge bridge;
    DeviceLink link{bridge, RealClock()};
    SilentReport report;
};

TEST_P(TtyJobThreads, FindsIdentifiesAndWritesTheDevice) {
    const FoundDevice found = EnumerateDevices(bridge, RealClock(), report, kDeviceDescription);
    ASSERT_TRUE(found.Found) << bridge.LastError();
    EXPECT_EQ(found.SerialText, "00123");
    EXPECT_EQ(found.SerialNumber, 123);
    link.SelectDevice(found.SerialText);

    TFirmwareVersion deviceVersion;
    TFirmwareVersion loaderVersion;
    QueryDeviceInfo(link, report, deviceVersion, loaderVersion);
    EXPECT_TRUE(report.Errors.empty()) << report.Errors.front();
    EXPECT_EQ(deviceVersion.Family, "TAVI");
    EXPECT_EQ(deviceVersion.Number, 218);
    EXPECT_EQ(loaderVersion.Family, "TAVI");
    EXPECT_EQ(loaderVersion.Number, 107);
    EXPECT_EQ(loaderVersion.PartId, kPartId);
    EXPECT_FALSE(link.IsOpen());

    const std::vector<uint8_t> image = ImageWithErasedRun(20000);
    HandOverQueue mainThread;
    DeviceLinkPort port(link);
    RecordingFeed feed;
    bool completed = false;
    bool success = false;
    ASSERT_TRUE(link.OpenDevice()) << bridge.LastError();
    auto* job = new TWriteFirmware({port, feed, mainThread, RealClock()}, "TAVI");
    job->SetFreeOnTerminate(true);
    job->SetOnTerminate([&](TWriteFirmware& done) {
        success = done.Success();
        link.CloseDevice();
        completed = true;
    });
    ASSERT_TRUE(job->SetFirmware(image.data(), static_cast<uint32_t>(image.size()), loaderVersion,
                                 deviceVersion));
    job->Start();
    // Bounded: gives up on a hung job instead of hanging the test.
    ASSERT_TRUE(mainThread.RunUntil([&] { return completed; }, kHangGuard));
    EXPECT_TRUE(success);
    EXPECT_FALSE(link.IsOpen());
    ASSERT_FALSE(feed.Percents.empty());
    EXPECT_EQ(feed.Percents.back(), 100);

    device.Stop();
    EXPECT_FALSE(device.WriteFailed());
    const uint32_t first = FirstWritableAddress(ChooseSectorMap(loaderVersion));
    const std::vector<uint8_t> flash = device.Flash();
    ASSERT_LE(first + image.size(), flash.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + first));
    EXPECT_EQ(device.MostRepliesToOneBlock(), 1);  // no block was sent twice
}

INSTANTIATE_TEST_SUITE_P(Replies, TtyJobThreads, ::testing::Values("", "exchange:split=7@3"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param[0] == '\0' ? "Whole" : "InTwoPieces");
                         });

// A part code's reply that reaches the tty in two pieces a second apart, or cut short: the
// identification does not take it, asks again and takes the whole reply, so the LPC1768's own map
// is chosen. The tail still on its way when the identification ends is never waited for.
TEST(TtyIdentificationThreads, ASpoiltPartCodeReplyIsAskedAgainAndTheMapIsRight) {
    for (const char* faults :
         {"partid#1:split=16@1000", "partid#1:short=15", "partid#1:short=17", "partid#1:long=2"}) {
        SCOPED_TRACE(faults);
        testing::FakeFtdiBench bench;
        const testing::FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
        SimDeviceConfig config;
        config.Faults = ParseFaultScript(faults).Script;
        config.PartId = kPartId;
        config.Loader = "TAVI-1.07";
        config.Latency = SimLatency::None;
        SimFarEnd device(bench, tty, config);
        device.Start();
        TtyBridge bridge;
        DeviceLink link{bridge, RealClock()};
        SilentReport report;
        TFirmwareVersion deviceVersion;
        TFirmwareVersion loaderVersion;
        QueryDeviceInfo(link, report, deviceVersion, loaderVersion);
        EXPECT_TRUE(report.Errors.empty()) << report.Errors.front();
        EXPECT_EQ(deviceVersion.Number, 218);
        EXPECT_EQ(loaderVersion.PartId, kPartId);
        const MapChoice choice = ChooseSectorMap(loaderVersion);
        EXPECT_EQ(choice.Map, &SectorMap30);
        EXPECT_EQ(FirstWritableAddress(choice), 0xA000u);
        EXPECT_FALSE(link.IsOpen());
    }
}

}  // namespace
}  // namespace korvalin::test
