// Plugs and unplugs of fake devices reaching the udev monitor's thread (umockdev), and the tty
// backend handing them on.
#include "backend/udev_monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "backend/tty_backend.h"
#include "tests/bridge/fake_ftdi_bench.h"

namespace korvalin {
namespace {

using testing::FakeFtdiBench;
using testing::FakeTty;

// Bound on waiting for an event: far above its delivery time, only stops a hang.
constexpr auto kEventPatience = std::chrono::seconds(2);

// The codes a handler received, from whichever thread delivered them.
class ReceivedCodes {
  public:
    DeviceChangeHandler Handler() {
        return [this](int code) {
            const std::lock_guard lock(mutex_);
            codes_.push_back(code);
            arrived_.notify_all();
        };
    }
    // Waits until at least count codes have arrived (or the bound runs out); what arrived.
    std::vector<int> WaitFor(size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, kEventPatience, [&] { return codes_.size() >= count; });
        return codes_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<int> codes_;
};

class UdevMonitorTest : public ::testing::Test {
  protected:
    FakeFtdiBench bench;
    ReceivedCodes received;
    UdevMonitor monitor;
};

TEST_F(UdevMonitorTest, PlugAndUnplugArriveAsCodeSeven) {
    std::string error;
    ASSERT_TRUE(monitor.Start(received.Handler(), &error)) << error;

    const FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
    const size_t afterPlug = received.WaitFor(1).size();
    ASSERT_GT(afterPlug, 0u);

    bench.Unplug(tty);
    const std::vector<int> codes = received.WaitFor(afterPlug + 1);
    EXPECT_GT(codes.size(), afterPlug);
    for (const int code : codes) {
        EXPECT_EQ(code, kDeviceNodesChanged);
    }
}

TEST_F(UdevMonitorTest, OtherActionsAndSubsystemsAreNotReported) {
    const FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
    std::string error;
    ASSERT_TRUE(monitor.Start(received.Handler(), &error)) << error;

    // Events are delivered in order: anything the first three raised would come before the last.
    bench.Uevent(tty.UsbPath, "change");
    bench.Uevent(tty.UsbPath, "bind");
    bench.Uevent(tty.SysPath.substr(0, tty.SysPath.find("/tty/")), "add");  // usb-serial
    bench.Uevent(tty.SysPath, "remove");
    EXPECT_EQ(received.WaitFor(1), (std::vector<int>{kDeviceNodesChanged}));
}

TEST_F(UdevMonitorTest, AfterStopNothingArrives) {
    std::string error;
    ASSERT_TRUE(monitor.Start(received.Handler(), &error)) << error;
    monitor.Stop();

    bench.AddFtdi(1, 0, "Velmorant", "00123");
    // A marker monitor started afterwards sees the next plug; the stopped one saw nothing before.
    ReceivedCodes marker;
    UdevMonitor markerMonitor;
    ASSERT_TRUE(markerMonitor.Start(marker.Handler(), &error)) << error;
    bench.AddFtdi(2, 1, "Velmorant", "00124");
    ASSERT_FALSE(marker.WaitFor(1).empty());
    EXPECT_TRUE(received.WaitFor(0).empty());
}

TEST(UdevMonitorWithoutSource, SaysWhyAndReportsNothing) {
    UdevMonitor monitor("no-such-source");
    std::string error;
    EXPECT_FALSE(monitor.Start([](int) { ADD_FAILURE() << "no event expected"; }, &error));
    EXPECT_EQ(error.rfind("cannot create a udev monitor (no-such-source)", 0), 0u) << error;
}

TEST(TtyBackend, HandsOnPlugsUntilTheWatchIsStopped) {
    FakeFtdiBench bench;
    ReceivedCodes received;
    TtyBackend backend;
    std::string error;
    ASSERT_TRUE(backend.WatchDeviceChanges(received.Handler(), &error)) << error;

    bench.AddFtdi(1, 0, "Velmorant", "00123");
    const std::vector<int> codes = received.WaitFor(1);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), kDeviceNodesChanged);
    uint32_t count = 0;
    EXPECT_EQ(backend.Bridge().ListCount(&count), BridgeStatus::Ok);
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(backend.AfterJob(&error));

    EXPECT_TRUE(backend.WatchDeviceChanges(nullptr, &error));
}

}  // namespace
}  // namespace korvalin
