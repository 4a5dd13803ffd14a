// Device changes and presence: which events start a search, bursts, the backend's events, and
// the presence check while the link is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/form/form_fixture.h"

namespace korvalin::test {
namespace {

struct PresenceCase {
    const char* name;
    std::string descriptionNow;
    BridgeStatus infoStatus;
    bool jobRunning;
    bool present;
};

TEST(DeviceSearch, WhileTheLinkIsOpenTheSearchChecksThatTheDeviceIsThere) {
    const PresenceCase cases[] = {
        {"the device answers", "Velmorant", BridgeStatus::Ok, true, true},
        {"its description only begins with ours", "Velmorant 2", BridgeStatus::Ok, true, true},
        {"the device is gone", "Velmorant", BridgeStatus::DeviceNotFound, false, false},
        {"the device is gone under a job", "Velmorant", BridgeStatus::DeviceNotFound, true, false},
        {"another description", "Other device", BridgeStatus::Ok, true, false},
    };
    for (const PresenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        FormModelFixture fixture;
        fixture.Bridge.Devices = {{"Velmorant", "00123"}};
        AnswerAs(fixture.Bridge, {});
        MainFormModel& form = fixture.StartQuiet();
        fixture.SearchNow();
        int terminated = 0;
        form.JobRunning = [&c] { return c.jobRunning; };
        form.TerminateRunningJob = [&terminated] { ++terminated; };
        ASSERT_TRUE(form.DeviceHandle().OpenDevice());  // as a job holds it
        form.btnClearLogClick();
        fixture.Bridge.Devices[0].Description = c.descriptionNow;
        fixture.Bridge.InfoStatus = c.infoStatus;

        fixture.SearchNow();

        if (c.present) {
            EXPECT_TRUE(form.State().Log.empty());
            EXPECT_TRUE(form.DeviceHandle().IsOpen());
            EXPECT_EQ(Shown(form.State()), (Display{"123", "TAVI-2.18", "BOOT-1.15lx", true}));
        } else {
            EXPECT_EQ(form.State().Log, std::vector<std::string>{"Устройство отключено"});
            EXPECT_FALSE(form.DeviceHandle().IsOpen());
            EXPECT_EQ(Shown(form.State()), kNothingShown);
        }
        EXPECT_EQ(terminated, !c.present && c.jobRunning ? 1 : 0);
        EXPECT_FALSE(fixture.Host.TimerArmed) << "the next search waits for a change";
    }
}

TEST(DeviceSearch, OnlyDeviceNodeChangesStartASearch) {
    FormModelFixture fixture;
    MainFormModel& form = fixture.StartQuiet();

    form.WMDeviceChange(1);
    EXPECT_EQ(form.State().Log, std::vector<std::string>{"Message 1 rised"});
    EXPECT_FALSE(fixture.Host.TimerArmed);

    form.WMDeviceChange(7);
    EXPECT_EQ(form.State().Log, (std::vector<std::string>{"Message 1 rised", "Message 7 rised"}));
    EXPECT_TRUE(fixture.Host.TimerArmed);
    EXPECT_TRUE(fixture.Bridge.Calls().empty()) << "the search waits for the timer";
    // Each change arms it afresh, so that a burst gives one search after the last.
    const int starts = fixture.Host.TimerStarts;
    form.WMDeviceChange(7);
    EXPECT_EQ(fixture.Host.TimerStarts, starts + 1);
}

TEST(DeviceSearch, TheBackendsDeviceChangesReachTheWindowOrItSaysWhyNot) {
    {
        SCOPED_TRACE("the backend hears plugs");
        FormModelFixture fixture;
        MainFormModel& form = fixture.StartQuiet();
        ASSERT_TRUE(fixture.Backend.Listener);
        fixture.Backend.Listener(kDeviceNodesChanged);
        EXPECT_TRUE(form.State().Log.empty()) << "delivered through the window's event loop";
        fixture.Host.RunPosted();
        EXPECT_EQ(form.State().Log, std::vector<std::string>{"Message 7 rised"});
        EXPECT_TRUE(fixture.Host.TimerArmed);
    }
    {
        SCOPED_TRACE("the backend cannot hear plugs");
        FormModelFixture fixture;
        fixture.Backend.WatchError = "cannot create a udev monitor (udev): Permission denied";
        fixture.StartQuiet();
        // Said at start, before the line about the job record (here: none).
        EXPECT_EQ(fixture.StartLog,
                  (std::vector<std::string>{
                      "device-change events unavailable: cannot create a udev monitor (udev): "
                      "Permission denied",
                      "История прошивок не записывается: история прошивок не входит в эту "
                      "сборку"}));
    }
}

// A change while the search runs on its own thread: the search may have looked before it, so one
// more search follows, 500 ms after the result; none is turned away meanwhile.
TEST(DeviceSearchThreads, AChangeDuringASearchLeadsToOneMoreSearchAfterIt) {
    FormModelFixture fixture;
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    AnswerAs(fixture.Bridge, {});
    const auto answer = fixture.Bridge.Responder;
    std::atomic<bool> released{false};
    fixture.Bridge.Responder = [&](const Bytes& request) {
        // A guard, not a measure: the device answers once the change has been delivered.
        for (int waited = 0; !released && waited < 5000; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return answer(request);
    };
    MainFormModel& form = fixture.StartQuiet();
    form.FindDevice();
    ASSERT_TRUE(form.SearchUnderWay());

    form.WMDeviceChange(7);  // unplugged while it is being identified
    if (fixture.Host.TimerArmed) {
        form.FindDevTimerTimer();  // the half second passes while the device is slow to answer
    }
    released = true;
    fixture.SettleSearch();
    EXPECT_EQ(Shown(form.State()), (Display{"123", "TAVI-2.18", "BOOT-1.15lx", true}));
    ASSERT_TRUE(fixture.Host.TimerArmed) << "the change is searched for after the search";

    fixture.Bridge.Devices.clear();
    form.btnClearLogClick();
    fixture.SearchByTimer();
    EXPECT_EQ(form.State().Log, (std::vector<std::string>{"FT_ListDevices = 0", kNotFound}));
    EXPECT_EQ(Shown(form.State()), kNothingShown);
    EXPECT_FALSE(fixture.Host.TimerArmed) << "one more search, not a poll";
}

}  // namespace
}  // namespace korvalin::test
