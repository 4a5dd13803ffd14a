// The device search never overlaps itself and never freezes the window: the busy guard, the
// message line, a search on its own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "tests/form/form_fixture.h"

namespace korvalin::test {
namespace {

TEST(DeviceSearch, EverySearchClearsAndHidesTheMessageLine) {
    FormModelFixture fixture;
    MainFormModel& form = fixture.StartQuiet({"nomessages"});
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "turned away" : "searching");
        form.ShowError("Ошибка запуска загрузчика");
        ASSERT_TRUE(form.State().MessageShown);
        form.FindDeviceBusy = busy;
        fixture.SearchNow();
        EXPECT_FALSE(form.State().MessageShown);
        EXPECT_TRUE(form.State().Message.empty());
    }
    form.FindDeviceBusy = false;
}

TEST(DeviceSearch, ASearchWhileOneRunsIsTurnedAway) {
    FormModelFixture fixture;
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    AnswerAs(fixture.Bridge, {});
    MainFormModel& form = fixture.StartQuiet();
    form.FindDeviceBusy = true;

    fixture.SearchNow();

    EXPECT_EQ(form.State().Log, std::vector<std::string>{"FindDevice busy"});
    EXPECT_TRUE(fixture.Bridge.Calls().empty());
    EXPECT_EQ(Shown(form.State()), kNothingShown);
    EXPECT_TRUE(form.FindDeviceBusy) << "the flag belongs to the search under way";
    form.FindDeviceBusy = false;
}

// The identification's box comes once its search has ended (its loop runs the search's last
// queued step first): a search the timer starts from the box's loop runs as any other, and the
// window shows what it found.
TEST(DeviceSearch, ASearchFromTheLoopOfAnIdentificationBoxRunsAsAnyOther) {
    FormModelFixture fixture;
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    AnswerAs(fixture.Bridge, Answers([](DeviceAnswers& a) {
                 a.Firmware.reset();
                 a.Start = TextBytes("STARTED");
             }));
    MainFormModel& form = fixture.StartQuiet();
    bool searchedFromTheBox = false;
    bool boxSeen = false;
    fixture.Host.WhileMessageShown = [&] {
        if (std::exchange(boxSeen, true)) {
            return;
        }
        AnswerAs(fixture.Bridge, {});  // back in its boot loader
        searchedFromTheBox = !form.SearchUnderWay();
        form.FindDevTimerTimer();
        fixture.SettleSearch();
    };

    fixture.SearchNow();

    EXPECT_TRUE(searchedFromTheBox);
    const std::vector<std::string> log = form.State().Log;
    ASSERT_GE(log.size(), 5U);
    EXPECT_EQ(log[4], "Загрузчик запущен. Перегрузите прибор.");
    EXPECT_EQ(std::count(log.begin(), log.end(), "FindDevice busy"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), kMapByPart), 1) << "the second search's map";
    EXPECT_EQ(Shown(form.State()), (Display{"123", "TAVI-2.18", "BOOT-1.15lx", true}));
    EXPECT_FALSE(form.FindDeviceBusy);
}

// The search runs beside the window's loop: while the device has not answered, the window goes on
// handling its events; the answer is shown once it comes.
TEST(DeviceSearchThreads, TheWindowGoesOnWhileTheDeviceIsSlowToAnswer) {
    FormModelFixture fixture;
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
    MainFormModel& form = fixture.StartQuiet();

    form.FindDevice();
    bool loopRan = false;
    fixture.Host.Post([&] { loopRan = true; });
    fixture.Host.RunPosted();
    EXPECT_TRUE(loopRan) << "the window's loop waited for the device";
    EXPECT_TRUE(form.SearchUnderWay());
    EXPECT_TRUE(form.FindDeviceBusy) << "a second search is turned away meanwhile";
    EXPECT_EQ(Shown(form.State()), kNothingShown);

    released = true;
    fixture.SettleSearch();
    EXPECT_EQ(Shown(form.State()), (Display{"123", "TAVI-2.18", "BOOT-1.15lx", true}));
    EXPECT_FALSE(form.FindDeviceBusy);
}

}  // namespace
}  // namespace korvalin::test
