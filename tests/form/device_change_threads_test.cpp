// Device-change events raised on other threads (the simulated bench's plugs, made by whichever
// thread talks to it) reach the window on its own thread, and never a window that is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/form/form_fixture.h"

namespace korvalin::test {
namespace {

TEST(DeviceChangeThreads, AChangeRaisedOnAnotherThreadReachesTheWindowOnItsOwn) {
    FormModelFixture fixture;
    MainFormModel& form = fixture.Start();
    fixture.Host.StopSearchTimer();

    std::thread raiser(form.DeviceChangeListener(), kDeviceNodesChanged);
    raiser.join();
    EXPECT_TRUE(form.State().Log.empty()) << "nothing runs on the raising thread";
    fixture.Host.RunPosted();

    EXPECT_EQ(form.State().Log, std::vector<std::string>{"Message 7 rised"});
    EXPECT_TRUE(fixture.Host.TimerArmed);
}

TEST(DeviceChangeThreads, TheWindowMayCloseWhileAnotherThreadRaisesChanges) {
    FormModelFixture fixture;
    MainFormModel& form = fixture.Start();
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
    EXPECT_EQ(fixture.Host.RunPosted(), 0U) << "nothing is posted for a model that is gone";

    MainFormModel& next = fixture.Start();
    fixture.Host.RunPosted();
    EXPECT_TRUE(next.State().Log.empty()) << "the old window's events went with it";
}

}  // namespace
}  // namespace korvalin::test
