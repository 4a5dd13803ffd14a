// Plugs and unplugs of fake devices reaching the udev watcher on the Qt event loop (umockdev).
#include "app/platform/udev_watcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <vector>

#include "tests/link/fake_ftdi_bench.h"

namespace korvalin {
namespace {

using testing::FakeFtdiBench;
using testing::FakeTty;

// Bound on waiting for an event: far above its delivery time, only stops a hang.
constexpr int kEventPatienceMs = 2000;

class UdevWatcherTest : public ::testing::Test {
  protected:
    UdevWatcherTest()
        : watcher([this](int code) {
              codes.push_back(code);
              loop.quit();
          }) {}

    // Runs the event loop until at least count codes have arrived (or the bound runs out).
    void WaitForCodes(size_t count) {
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(kEventPatienceMs);
        while (codes.size() < count && bound.isActive()) {
            loop.exec();
        }
    }

    FakeFtdiBench bench;
    QEventLoop loop;
    std::vector<int> codes;
    UdevWatcher watcher;
};

TEST_F(UdevWatcherTest, PlugAndUnplugArriveAsCodeSeven) {
    ASSERT_TRUE(watcher.Start()) << watcher.Error();

    const FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
    WaitForCodes(1);
    ASSERT_FALSE(codes.empty());
    const size_t afterPlug = codes.size();

    bench.Unplug(tty);
    WaitForCodes(afterPlug + 1);
    EXPECT_GT(codes.size(), afterPlug);
    for (const int code : codes) {
        EXPECT_EQ(code, UdevWatcher::kDeviceNodesChanged);
    }
}

TEST_F(UdevWatcherTest, OtherActionsAndSubsystemsAreNotReported) {
    const FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
    ASSERT_TRUE(watcher.Start()) << watcher.Error();

    // Events are delivered in order: anything the first three raised would come before the last.
    bench.Uevent(tty.UsbPath, "change");
    bench.Uevent(tty.UsbPath, "bind");
    bench.Uevent(tty.SysPath.substr(0, tty.SysPath.find("/tty/")), "add");  // usb-serial
    bench.Uevent(tty.SysPath, "remove");
    WaitForCodes(1);
    EXPECT_EQ(codes, (std::vector<int>{UdevWatcher::kDeviceNodesChanged}));
}

TEST(UdevWatcherWithoutMonitor, SaysWhyAndReportsNothing) {
    UdevWatcher watcher([](int) { ADD_FAILURE() << "no event expected"; }, "no-such-source");
    EXPECT_FALSE(watcher.Start());
    EXPECT_EQ(watcher.Error().rfind("cannot create a udev monitor (no-such-source)", 0), 0u)
        << watcher.Error();
}

}  // namespace
}  // namespace korvalin

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
