// Device changes and presence: which events start a search, bursts, the backend's events, and
// the presence check while the link is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/app/boot_loader_replies.h"
#include "tests/app/device_search_support.h"
#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

// Drives the window through device changes and checks what each leaves behind: a log line, an
// armed FindDevTimer, or a search. A change numbered 7 does not search at once but arms the timer,
// and the timer's expiry starts the search. With the link closed that search enumerates devices;
// with it open it only checks that the device is still there, and if not, closes the link, clears
// the labels and ends a running job. The tests stop the start-up timer first, so an active timer
// later means that something armed it anew.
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
        FormFixture fixture;
        fixture.Bridge.Devices = {{"Velmorant", "00123"}};
        AnswerAs(fixture.Bridge, {});
        TMainForm& form = StartQuiet(fixture);
        SearchNow(form);
        int terminated = 0;
        // The window reaches the job through these two hooks. The counter shows that a lost device
        // ends a running job exactly once, and that nothing is ended when no job runs or the
        // device is still there.
        form.JobRunning = [&c] { return c.jobRunning; };
        form.TerminateRunningJob = [&terminated] { ++terminated; };
        ASSERT_TRUE(form.DeviceHandle().OpenDevice());  // as a job holds it
        form.btnClearLogClick();
        // Changed only now, because the first search needs an exact description to identify the
        // device. The presence check is looser: "Velmorant 2" still passes as ours.
        fixture.Bridge.Devices[0].Description = c.descriptionNow;
        fixture.Bridge.InfoStatus = c.infoStatus;

        SearchNow(form);

        if (c.present) {
            EXPECT_TRUE(LogLines(form).empty());
            EXPECT_TRUE(form.DeviceHandle().IsOpen());
            EXPECT_EQ(Shown(form), (Display{"123", "TAVI-2.18", "BOOT-1.15lx", true}));
        } else {
            EXPECT_EQ(LogLines(form), std::vector<std::string>{"Устройство отключено"});
            EXPECT_FALSE(form.DeviceHandle().IsOpen());
            EXPECT_EQ(Shown(form), kNothingShown);
        }
        EXPECT_EQ(terminated, !c.present && c.jobRunning ? 1 : 0);
        EXPECT_FALSE(form.FindDevTimer->isActive()) << "the next search waits for a change";
    }
}

TEST(DeviceSearch, OnlyDeviceNodeChangesStartASearch) {
    FormFixture fixture;
    TMainForm& form = StartQuiet(fixture);

    // Any event is logged with its number, but 1 must leave the timer alone; the later isActive()
    // check therefore speaks for 7 only.
    form.WMDeviceChange(1);
    EXPECT_EQ(LogLines(form), std::vector<std::string>{"Message 1 rised"});
    EXPECT_FALSE(form.FindDevTimer->isActive());

    form.WMDeviceChange(7);
    EXPECT_EQ(LogLines(form), (std::vector<std::string>{"Message 1 rised", "Message 7 rised"}));
    EXPECT_TRUE(form.FindDevTimer->isActive());
    EXPECT_EQ(form.FindDevTimer->interval(), 500);
    EXPECT_TRUE(fixture.Bridge.Calls().empty()) << "the search waits for the timer";
}

TEST(DeviceSearch, TheBackendsDeviceChangesReachTheWindowOrItSaysWhyNot) {
    {
        SCOPED_TRACE("the backend hears plugs");
        FormFixture fixture;
        TMainForm& form = StartQuiet(fixture);
        ASSERT_TRUE(fixture.Backend.Listener);
        fixture.Backend.Listener(kDeviceNodesChanged);
        EXPECT_TRUE(LogLines(form).empty()) << "delivered through the window's event loop";
        QCoreApplication::processEvents();
        EXPECT_EQ(LogLines(form), std::vector<std::string>{"Message 7 rised"});
        EXPECT_TRUE(form.FindDevTimer->isActive());
    }
    {
        SCOPED_TRACE("the backend cannot hear plugs");
        FormFixture fixture;
        fixture.Backend.WatchError = "cannot create a udev monitor (udev): Permission denied";
        StartQuiet(fixture);
        // Said at start, before the line naming the history file.
        EXPECT_EQ(fixture.StartLog,
                  "device-change events unavailable: cannot create a udev monitor (udev): "
                  "Permission denied\nИстория прошивок: " +
                      fixture.Dir.File("korvalin-history.sqlite"));
    }
}

TEST(DeviceSearch, ABurstOfChangesGivesOneSearchAfterTheLast) {
    FormFixture fixture;
    fixture.FindDevIntervalMs = 60'000;  // long, so that each re-arming shows as time regained
    TMainForm& form = StartQuiet(fixture);
    form.FindDevTimer->setTimerType(Qt::PreciseTimer);  // a coarse one may round its remaining time
    form.WMDeviceChange(7);
    // With 60000 ms on the timer, a 20 ms wait leaves at most about 59980. A change that re-arms
    // it brings the remaining time back to about 60000, while an ignored one would leave it no
    // greater than before.
    for (int change = 0; change < 2; ++change) {
        QTest::qWait(20);
        const int before = form.FindDevTimer->remainingTime();
        form.WMDeviceChange(7);
        EXPECT_GT(form.FindDevTimer->remainingTime(), before) << "each change re-arms the timer";
    }
    EXPECT_TRUE(fixture.Bridge.Calls().empty());

    form.FindDevTimer->setInterval(1);  // restarts it: let it fire now
    ASSERT_TRUE(QTest::qWaitFor([&form] { return !form.FindDevTimer->isActive(); }, 5000));
    QCoreApplication::processEvents();
    SettleSearch(form);

    const std::vector<std::string> log = LogLines(form);
    // One change before the loop and two in it make three log lines, yet the bridge is enumerated
    // once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Message 7 rised"), 3);
    EXPECT_EQ(std::count(log.begin(), log.end(), "FT_ListDevices = 0"), 1);
    EXPECT_EQ(log.back(), kNotFound);
}

// A change while the search runs on its own thread: the search may have looked before it, so one
// more search follows, 500 ms after the result; none is turned away meanwhile.
TEST(DeviceSearchThreads, AChangeDuringASearchLeadsToOneMoreSearchAfterIt) {
    FormFixture fixture;
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    AnswerAs(fixture.Bridge, {});
    // A copy, taken before Responder is replaced; through a reference the new responder would call
    // itself without end.
    const auto answer = fixture.Bridge.Responder;
    // Atomic because the search's thread reads it in the responder while the test's thread sets
    // it.
    std::atomic<bool> released{false};
    fixture.Bridge.Responder = [&](const Bytes& request) {
        // A guard, not a measure: the device answers once the change has been delivered.
        for (int waited = 0; !released && waited < 5000; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return answer(request);
    };
    TMainForm& form = StartQuiet(fixture);
    form.FindDevice();
    ASSERT_TRUE(form.SearchUnderWay());

    form.WMDeviceChange(7);  // unplugged while it is being identified
    // The timer's handler is called by hand to stand for the 500 ms running out while the search
    // is still held up. If the window has put the change off without arming the timer, there is
    // nothing to fire. Either way the change must not be lost.
    if (form.FindDevTimer->isActive()) {
        form.FindDevTimerTimer();  // the half second passes while the device is slow to answer
    }
    // The responder uses answer and released by reference, so the search has to be let go and
    // settled before the test returns and those locals end.
    released = true;
    SettleSearch(form);
    EXPECT_EQ(Shown(form), (Display{"123", "TAVI-2.18", "BOOT-1.15lx", true}));
    ASSERT_TRUE(form.FindDevTimer->isActive()) << "the change is searched for after the search";
    EXPECT_EQ(form.FindDevTimer->interval(), 500);

    // The held search still reported the device; only the follow-up search can notice that it has
    // gone, which is why the labels must now empty.
    fixture.Bridge.Devices.clear();
    form.btnClearLogClick();
    SearchByTimer(form);
    EXPECT_EQ(LogLines(form), (std::vector<std::string>{"FT_ListDevices = 0", kNotFound}));
    EXPECT_EQ(Shown(form), kNothingShown);
    EXPECT_FALSE(form.FindDevTimer->isActive()) << "one more search, not a poll";
}

}  // namespace
}  // namespace korvalin::test
