// The device search never overlaps itself and never freezes the window: the busy guard, the
// message line, a search on its own thread.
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
#include <utility>

#include "tests/app/boot_loader_replies.h"
#include "tests/app/device_search_support.h"
#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

TEST(DeviceSearch, EverySearchClearsAndHidesTheMessageLine) {
    FormFixture fixture;
    TMainForm& form = StartQuiet(fixture, {"nomessages"});
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "turned away" : "searching");
        form.ShowError("Ошибка запуска загрузчика");
        ASSERT_TRUE(form.lblMessage->isVisible());
        FindDeviceBusy = busy;
        SearchNow(form);
        EXPECT_FALSE(form.lblMessage->isVisible());
        EXPECT_TRUE(form.lblMessage->text().isEmpty());
    }
    FindDeviceBusy = false;
}

TEST(DeviceSearch, ASearchWhileOneRunsIsTurnedAway) {
    FormFixture fixture;
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    AnswerAs(fixture.Bridge, {});
    TMainForm& form = StartQuiet(fixture);
    FindDeviceBusy = true;

    SearchNow(form);

    EXPECT_EQ(LogLines(form), std::vector<std::string>{"FindDevice busy"});
    EXPECT_TRUE(fixture.Bridge.Calls().empty());
    EXPECT_EQ(Shown(form), kNothingShown);
    EXPECT_TRUE(FindDeviceBusy) << "the flag belongs to the search under way";
    FindDeviceBusy = false;
}

// The identification's box comes once its search has ended (its loop runs the search's last
// queued step first): a search the timer starts from the box's loop runs as any other, and the
// window shows what it found.
TEST(DeviceSearch, ASearchFromTheLoopOfAnIdentificationBoxRunsAsAnyOther) {
    FormFixture fixture;
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    AnswerAs(fixture.Bridge, Answers([](DeviceAnswers& a) {
                 a.Firmware.reset();
                 a.Start = TextBytes("STARTED");
             }));
    TMainForm& form = StartQuiet(fixture);
    bool searchedFromTheBox = false;
    bool boxSeen = false;
    fixture.Dialogs.WhileMessageShown = [&] {
        if (std::exchange(boxSeen, true)) {
            return;
        }
        AnswerAs(fixture.Bridge, {});  // back in its boot loader
        searchedFromTheBox = !form.SearchUnderWay();
        form.FindDevTimerTimer();
        SettleSearch(form);
    };

    SearchNow(form);

    EXPECT_TRUE(searchedFromTheBox);
    const std::vector<std::string> log = LogLines(form);
    ASSERT_GE(log.size(), 5U);
    EXPECT_EQ(log[4], "Загрузчик запущен. Перегрузите прибор.");
    EXPECT_EQ(std::count(log.begin(), log.end(), "FindDevice busy"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), kMapByPart), 1) << "the second search's map";
    EXPECT_EQ(Shown(form), (Display{"123", "TAVI-2.18", "BOOT-1.15lx", true}));
    EXPECT_FALSE(FindDeviceBusy);
}

// The search runs beside the window's loop: while the device has not answered, the window goes on
// handling its events; the answer is shown once it comes.
TEST(DeviceSearchThreads, TheWindowGoesOnWhileTheDeviceIsSlowToAnswer) {
    FormFixture fixture;
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    AnswerAs(fixture.Bridge, {});
    const auto answer = fixture.Bridge.Responder;
    std::atomic<bool> released{false};
    fixture.Bridge.Responder = [&](const Bytes& request) {
        // A guard, not a measure: a window that waits for the search is let go after it.
        for (int waited = 0; !released && waited < 5000; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return answer(request);
    };
    TMainForm& form = StartQuiet(fixture);

    form.FindDevice();
    bool loopRan = false;
    QTimer::singleShot(0, &form, [&] { loopRan = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(loopRan) << "the window's loop waited for the device";
    EXPECT_TRUE(form.SearchUnderWay());
    EXPECT_TRUE(FindDeviceBusy) << "a second search is turned away meanwhile";
    EXPECT_EQ(Shown(form), kNothingShown);

    released = true;
    SettleSearch(form);
    EXPECT_EQ(Shown(form), (Display{"123", "TAVI-2.18", "BOOT-1.15lx", true}));
    EXPECT_FALSE(FindDeviceBusy);
}

}  // namespace
}  // namespace korvalin::test
