// The device-search timer as the window runs it: every device change re-arms it, so that a burst
// of changes gives one search after the last.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "tests/app/boot_loader_replies.h"
#include "tests/app/device_search_support.h"
#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

TEST(DeviceSearch, ABurstOfChangesGivesOneSearchAfterTheLast) {
    FormFixture fixture;
    fixture.FindDevIntervalMs = 60'000;  // long, so that each re-arming shows as time regained
    TMainForm& form = StartQuiet(fixture);
    form.FindDevTimer->setTimerType(Qt::PreciseTimer);  // a coarse one may round its remaining time
    form.Model().WMDeviceChange(7);
    for (int change = 0; change < 2; ++change) {
        QTest::qWait(20);
        const int before = form.FindDevTimer->remainingTime();
        form.Model().WMDeviceChange(7);
        EXPECT_GT(form.FindDevTimer->remainingTime(), before) << "each change re-arms the timer";
    }
    EXPECT_TRUE(fixture.Bridge.Calls().empty());

    form.FindDevTimer->setInterval(1);  // restarts it: let it fire now
    ASSERT_TRUE(QTest::qWaitFor([&form] { return !form.FindDevTimer->isActive(); }, 5000));
    QCoreApplication::processEvents();
    SettleSearch(form);

    const std::vector<std::string> log = LogLines(form);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Message 7 rised"), 3);
    EXPECT_EQ(std::count(log.begin(), log.end(), "FT_ListDevices = 0"), 1);
    EXPECT_EQ(log.back(), kNotFound);
}

}  // namespace
}  // namespace korvalin::test
