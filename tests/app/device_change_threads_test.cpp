// Device-change events raised on other threads (the simulated bench's plugs, made by whichever
// thread talks to it) reach the window on its own thread, and never a window that is gone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <thread>

#include "tests/app/boot_loader_replies.h"
#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

TEST(DeviceChangeThreads, AChangeRaisedOnAnotherThreadReachesTheWindowOnItsOwn) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    form.FindDevTimer->stop();

    std::thread raiser(form.DeviceChangeListener(), kDeviceNodesChanged);
    raiser.join();
    EXPECT_TRUE(LogLines(form).empty()) << "nothing runs on the raising thread";
    QCoreApplication::processEvents();

    EXPECT_EQ(LogLines(form), std::vector<std::string>{"Message 7 rised"});
    EXPECT_TRUE(form.FindDevTimer->isActive());
}

TEST(DeviceChangeThreads, TheWindowMayCloseWhileAnotherThreadRaisesChanges) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    const DeviceChangeHandler listener = form.DeviceChangeListener();
    std::atomic<int> raised{0};
    std::atomic<bool> stop{false};
    std::thread raiser([&] {
        while (!stop.load()) {
            listener(kDeviceNodesChanged);
            raised.fetch_add(1);
        }
    });
    while (raised.load() < 100) {
        std::this_thread::yield();
    }
    fixture.Finish();
    const int raisedAtClose = raised.load();
    while (raised.load() < raisedAtClose + 100) {
        std::this_thread::yield();
    }
    stop.store(true);
    raiser.join();
    QCoreApplication::processEvents();

    TMainForm& next = fixture.Start();
    QCoreApplication::processEvents();
    EXPECT_TRUE(LogLines(next).empty()) << "the old window's events went with it";
}

}  // namespace
}  // namespace korvalin::test
