// The log's lines: AddLog, clearing, and the saved log's bytes.
#include <gtest/gtest.h>

#include "tests/form/form_fixture.h"

namespace korvalin::test {
namespace {

// Checks what AddLog keeps, and that the save button writes those lines to the file the operator
// picks. Each test presses btnHideLogClick before it clears or saves, and the saving tests queue
// the dialog's answer in fixture.Host.FileAnswers first. Empty text adds no line, so two lines
// remain of the three calls here.
TEST(LogPanel, AddLogAppendsLinesEvenWhileHiddenAndSkipsEmptyText) {
    FormModelFixture fixture;
    MainFormModel& form = fixture.Start();
    form.AddLog("first");
    form.AddLog("");
    form.AddLog("Прибор найден");
    EXPECT_EQ(form.State().Log, (std::vector<std::string>{"first", "Прибор найден"}));
    form.btnHideLogClick();
    form.btnClearLogClick();
    EXPECT_TRUE(form.State().Log.empty());
}

TEST(LogPanel, SavedLogHoldsEachLineFollowedByCrLfAndNothingElse) {
    FormModelFixture fixture;
    MainFormModel& form = fixture.Start();
    // The file exists beforehand and is compared whole below, so saving has to replace its
    // content; appending would fail.
    fixture.Dir.Write("log.txt", std::string("an older and much longer content\r\n"));
    form.AddLog("Прибор найден");
    form.AddLog("Serial 00123");
    form.btnHideLogClick();
    fixture.Host.FileAnswers.push_back(fixture.Dir.File("log.txt"));
    form.btnSaveLogClick();

    ASSERT_EQ(fixture.Host.FileDialogs.size(), 1U);
    EXPECT_EQ(fixture.Host.FileDialogs[0], FileDialogKind::SaveLog);
    // Spelled as UTF-8 bytes to fix the file's encoding: no byte order mark in front, and CR LF
    // after the last line as well.
    const std::string expected =
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB1\xD0\xBE\xD1\x80 \xD0\xBD\xD0\xB0\xD0\xB9\xD0\xB4\xD0\xB5"
        "\xD0\xBD\r\nSerial 00123\r\n";
    EXPECT_EQ(fixture.Dir.Read("log.txt"), expected);
    EXPECT_TRUE(fixture.Host.Messages.empty());
}

// The save dialog's loop runs on: what the log gained while the operator chose the file is saved
// too.
TEST(LogPanel, LinesAddedWhileTheSaveDialogIsOpenAreSaved) {
    FormModelFixture fixture;
    MainFormModel& form = fixture.Start();
    form.AddLog("first");
    form.btnHideLogClick();
    fixture.Host.FileAnswers.push_back(fixture.Dir.File("log.txt"));
    // The scripted dialog runs this before it returns the path, so the line is saved only if the
    // model reads the log after the dialog has closed.
    fixture.Host.WhileFileDialogShown = [&form] { form.AddLog("while choosing"); };
    form.btnSaveLogClick();
    EXPECT_EQ(fixture.Dir.Read("log.txt"), "first\r\nwhile choosing\r\n");
}

// With no lines the model must return before it asks for a file.
TEST(LogPanel, SavingAnEmptyLogShowsNoDialog) {
    FormModelFixture fixture;
    MainFormModel& form = fixture.Start();
    form.btnHideLogClick();
    form.btnSaveLogClick();
    EXPECT_TRUE(fixture.Host.FileDialogs.empty());
}

TEST(LogPanel, CancellingTheDialogWritesNothing) {
    FormModelFixture fixture;
    MainFormModel& form = fixture.Start();
    form.AddLog("line");
    form.btnHideLogClick();
    fixture.Host.FileAnswers.push_back(std::nullopt);
    form.btnSaveLogClick();
    // One dialog shows that the click did reach the question, and that the cancel is what ended
    // the save.
    EXPECT_EQ(fixture.Host.FileDialogs.size(), 1U);
    EXPECT_TRUE(fixture.Host.Messages.empty());
}

TEST(LogPanel, AFileThatCannotBeCreatedIsPassedOverSilently) {
    FormModelFixture fixture;
    MainFormModel& form = fixture.Start();
    form.AddLog("line");
    form.btnHideLogClick();
    // The parent folder does not exist, so the file cannot be created. The save must neither make
    // the folder nor raise a box, and the log keeps its line.
    fixture.Host.FileAnswers.push_back(fixture.Dir.File("no-such-folder/log.txt"));
    form.btnSaveLogClick();
    EXPECT_FALSE(fixture.Dir.Exists("no-such-folder"));
    EXPECT_TRUE(fixture.Host.Messages.empty());
    EXPECT_EQ(form.State().Log, std::vector<std::string>{"line"});
}

}  // namespace
}  // namespace korvalin::test
