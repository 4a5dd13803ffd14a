// The log panel: its two heights, its buttons, AddLog and the saved log's bytes.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>

#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

void ExpectCompact(TMainForm& form) {
    EXPECT_EQ(form.OuterHeight(), kCompactOuterHeight);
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
    fixture.Click("btnHideLog");
    ExpectCompact(form);
}

TEST(LogPanel, AddLogAppendsLinesEvenWhileHiddenAndSkipsEmptyText) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    form.Model().AddLog("first");
    form.Model().AddLog("");
    form.Model().AddLog("Прибор найден");
    EXPECT_EQ(form.logMemo->toPlainText(), QStringLiteral("first\nПрибор найден"));
    fixture.Click("btnHideLog");
    fixture.Click("btnClearLog");
    EXPECT_TRUE(form.logMemo->toPlainText().isEmpty());
}

TEST(LogPanel, SavedLogHoldsEachLineFollowedByCrLfAndNothingElse) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    fixture.Dir.Write("log.txt", std::string("an older and much longer content\r\n"));
    form.Model().AddLog("Прибор найден");
    form.Model().AddLog("Serial 00123");
    fixture.Click("btnHideLog");
    fixture.Dialogs.FileAnswers.push_back(QString::fromStdString(fixture.Dir.File("log.txt")));
    fixture.Click("btnSaveLog");

    ASSERT_EQ(fixture.Dialogs.FileDialogs.size(), 1U);
    EXPECT_EQ(fixture.Dialogs.FileDialogs[0].Name, QStringLiteral("SaveDialog"));
    const std::string expected =
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB1\xD0\xBE\xD1\x80 \xD0\xBD\xD0\xB0\xD0\xB9\xD0\xB4\xD0\xB5"
        "\xD0\xBD\r\nSerial 00123\r\n";
    EXPECT_EQ(fixture.Dir.Read("log.txt"), expected);
    EXPECT_TRUE(fixture.Dialogs.Messages.empty());
}

// The save dialog's loop runs on: what the log gained while the operator chose the file is saved
// too.
TEST(LogPanel, LinesAddedWhileTheSaveDialogIsOpenAreSaved) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    form.Model().AddLog("first");
    fixture.Click("btnHideLog");
    fixture.Dialogs.FileAnswers.push_back(QString::fromStdString(fixture.Dir.File("log.txt")));
    fixture.Dialogs.WhileFileDialogShown = [&form] { form.Model().AddLog("while choosing"); };
    fixture.Click("btnSaveLog");
    EXPECT_EQ(fixture.Dir.Read("log.txt"), "first\r\nwhile choosing\r\n");
}

TEST(LogPanel, TextTypedByTheOperatorIsSavedLineByLine) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    form.logMemo->setPlainText(QStringLiteral("typed\n\nend\n"));
    fixture.Click("btnHideLog");
    fixture.Dialogs.FileAnswers.push_back(QString::fromStdString(fixture.Dir.File("typed.txt")));
    fixture.Click("btnSaveLog");
    // The empty line in the middle counts, the empty one after the last break does not.
    EXPECT_EQ(fixture.Dir.Read("typed.txt"), "typed\r\n\r\nend\r\n");
}

TEST(LogPanel, SavingAnEmptyLogShowsNoDialog) {
    FormFixture fixture;
    fixture.Start();
    fixture.Click("btnHideLog");
    fixture.Click("btnSaveLog");
    EXPECT_TRUE(fixture.Dialogs.FileDialogs.empty());
}

TEST(LogPanel, CancellingTheDialogWritesNothing) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    form.Model().AddLog("line");
    fixture.Click("btnHideLog");
    fixture.Dialogs.FileAnswers.push_back(std::nullopt);
    fixture.Click("btnSaveLog");
    EXPECT_EQ(fixture.Dialogs.FileDialogs.size(), 1U);
    EXPECT_TRUE(fixture.Dialogs.Messages.empty());
}

TEST(LogPanel, AFileThatCannotBeCreatedIsPassedOverSilently) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    form.Model().AddLog("line");
    fixture.Click("btnHideLog");
    fixture.Dialogs.FileAnswers.push_back(
        QString::fromStdString(fixture.Dir.File("no-such-folder/log.txt")));
    fixture.Click("btnSaveLog");
    EXPECT_FALSE(fixture.Dir.Exists("no-such-folder"));
    EXPECT_TRUE(fixture.Dialogs.Messages.empty());
    EXPECT_EQ(form.logMemo->toPlainText(), QStringLiteral("line"));
}

}  // namespace
}  // namespace korvalin::test
