// The log panel: its two heights, its buttons, AddLog and the saved log's bytes.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>

#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

// Opens and closes the log panel through its button and compares the window's height, its limits,
// the buttons and the model's LogVisible. ExpectCompact describes the closed state and runs after
// each closing, so a limit left over from the open panel shows up there. The outer heights include
// the frame and Qt's own heights do not, hence kFrameHeight is added or subtracted between them.
void ExpectCompact(TMainForm& form) {
    EXPECT_EQ(form.OuterHeight(), kCompactOuterHeight);
    // Minimum and maximum are both the compact height, so the closed window cannot be resized
    // vertically.
    EXPECT_EQ(form.minimumHeight() + kFrameHeight, kCompactOuterHeight);
    EXPECT_EQ(form.maximumHeight() + kFrameHeight, kCompactOuterHeight);
    EXPECT_EQ(form.btnHideLog->text(), QStringLiteral("Показать журнал"));
    EXPECT_FALSE(form.btnClearLog->isVisibleTo(&form));
    EXPECT_FALSE(form.btnSaveLog->isVisibleTo(&form));
    EXPECT_FALSE(form.Model().State().LogVisible);
}

TEST(LogPanel, OpensAt370AndClosesTo195) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    ExpectCompact(form);

    fixture.Click("btnHideLog");
    EXPECT_EQ(form.OuterHeight(), kLogOuterHeight);
    EXPECT_EQ(form.minimumHeight() + kFrameHeight, kLogMinOuterHeight);
    EXPECT_EQ(form.maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_EQ(form.btnHideLog->text(), QStringLiteral("Скрыть журнал"));
    EXPECT_TRUE(form.btnClearLog->isVisible());
    EXPECT_TRUE(form.btnSaveLog->isVisible());
    EXPECT_TRUE(form.Model().State().LogVisible);
    // The log and its buttons follow the lower edge: 8 pixels of margin below the buttons.
    EXPECT_EQ(form.logMemo->geometry(), QRect(8, 162, 538, 267 - (465 - 331)));
    // QRect::bottom() is top + height - 1, hence the 1: at a client height of 331 it is 322, and
    // 322 + 1 + 8 = 331.
    EXPECT_EQ(form.btnSaveLog->geometry().bottom() + 1 + 8, form.height());

    fixture.Click("btnHideLog");
    ExpectCompact(form);
}

TEST(LogPanel, AWindowResizedTo500ReturnsTo195) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    fixture.Click("btnHideLog");
    form.resize(form.width(), 500 - kFrameHeight);
    EXPECT_EQ(form.OuterHeight(), 500);
    // The button is at 437 when the client height is 465 and moves one for one with it.
    EXPECT_EQ(form.btnClearLog->y(), 437 + (500 - kFrameHeight - 465));
    fixture.Click("btnHideLog");
    ExpectCompact(form);
}

TEST(LogPanel, TheOpenPanelCannotBeMadeLowerThan220) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    fixture.Click("btnHideLog");
    form.resize(form.width(), 100);
    EXPECT_EQ(form.OuterHeight(), kLogMinOuterHeight);
    // The compact height is below the open panel's minimum, so closing has to lower that minimum
    // or the window would stay too tall.
    fixture.Click("btnHideLog");
    ExpectCompact(form);
}

TEST(LogPanel, TextTypedByTheOperatorIsSavedLineByLine) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    form.logMemo->setPlainText(QStringLiteral("typed\n\nend\n"));
    fixture.Click("btnHideLog");
    // Queued before the click, because the save dialog needs its answer while the click is
    // handled.
    fixture.Dialogs.FileAnswers.push_back(QString::fromStdString(fixture.Dir.File("typed.txt")));
    fixture.Click("btnSaveLog");
    // The empty line in the middle counts, the empty one after the last break does not.
    EXPECT_EQ(fixture.Dir.Read("typed.txt"), "typed\r\n\r\nend\r\n");
}

}  // namespace
}  // namespace korvalin::test
