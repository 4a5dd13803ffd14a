// "autowrite": the write command a second after the identification.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "tests/app/boot_loader_replies.h"
#include "tests/app/device_search_support.h"
#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

// Runs device searches in a window started with "autowrite" and reads, on the fixture's clock, how
// long the program pauses before btnLoad is clicked without an operator. The first test compares
// the total pause and the clicks of a whole search with a run that has no switch. The second takes
// the clock's reading in two signal handlers, one on the log's text and one on the click, so that
// it also proves the order of the two.
struct AutoWriteCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string serial;
    bool writes;
};

TEST(DeviceSearch, AutoWriteClicksTheWriteButtonASecondAfterTheIdentification) {
    const auto pausedBySearch = [](const AutoWriteCase& c, int* clicks) {
        FormFixture fixture;
        fixture.Bridge.Devices = {{"Velmorant", c.serial}};
        AnswerAs(fixture.Bridge, {});
        TMainForm& form = StartQuiet(fixture, c.arguments);
        QSignalSpy clicked(form.btnLoad, &QPushButton::clicked);
        const uint64_t before = fixture.Clock.PausedMs();
        SearchNow(form);
        *clicks = static_cast<int>(clicked.count());
        return fixture.Clock.PausedMs() - before;
    };
    int clicks = 0;
    // The identification may pause on the same clock, so a search without the switch gives the
    // part to subtract.
    const uint64_t baseline = pausedBySearch({"no switch", {}, "00123", false}, &clicks);
    ASSERT_EQ(clicks, 0);
    // A serial number that begins with a letter counts as none and leaves btnLoad disabled, so
    // "X1" must bring neither the click nor the 1000 ms.
    const AutoWriteCase cases[] = {
        {"autowrite", {"autowrite"}, "00123", true},
        {"autowrite, no serial number", {"autowrite"}, "X1", false},
    };
    for (const AutoWriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t paused = pausedBySearch(c, &clicks);
        EXPECT_EQ(clicks, c.writes ? 1 : 0);
        EXPECT_EQ(paused, baseline + (c.writes ? 1000U : 0U));
    }
}

// The pause comes after the device is shown: the labels and the log lines first, then 1000 ms on
// the window's clock, then the write command.
TEST(DeviceSearch, TheAutoWritePauseFollowsTheShownIdentification) {
    FormFixture fixture;
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    AnswerAs(fixture.Bridge, {});
    TMainForm& form = StartQuiet(fixture, {"autowrite"});
    std::optional<uint64_t> pausedWhenShown;
    std::string serialWhenShown;
    QObject::connect(form.logMemo, &QPlainTextEdit::textChanged, &form, [&] {
        // The log can change again after the loader's line, as the map's line follows it; only the
        // first match is kept, or the mark would move.
        if (!pausedWhenShown &&
            form.logMemo->toPlainText().contains(QStringLiteral("Версия загрузчика"))) {
            pausedWhenShown = fixture.Clock.PausedMs();
            serialWhenShown = FromQt(form.lblSerial->text());
        }
    });
    std::optional<uint64_t> pausedWhenClicked;
    QObject::connect(form.btnLoad, &QPushButton::clicked, &form,
                     [&] { pausedWhenClicked = fixture.Clock.PausedMs(); });

    SearchNow(form);

    ASSERT_TRUE(pausedWhenShown.has_value());
    ASSERT_TRUE(pausedWhenClicked.has_value());
    EXPECT_EQ(serialWhenShown, "123") << "the labels show the device before the pause";
    EXPECT_EQ(*pausedWhenClicked - *pausedWhenShown, 1000U);
}

}  // namespace
}  // namespace korvalin::test
