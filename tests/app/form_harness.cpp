// Test helpers for the window.
#include "tests/app/form_harness.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "image/container_builder.h"

namespace korvalin::test {
namespace {

// What a modal loop does first: it runs every event queued so far (a quit queued behind them ends
// the nested loop once they have run).
void RunQueuedEvents() {
    QEventLoop loop;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    loop.exec();
}

}  // namespace

bool ScriptedDialogs::RunFileDialog(QFileDialog& dialog, QString* chosenPath) {
    FileDialogs.push_back({dialog.objectName(), dialog.nameFilters()});
    RunQueuedEvents();
    if (WhileFileDialogShown) {
        WhileFileDialogShown();
    }
    if (FileAnswers.empty()) {
        return false;
    }
    std::optional<QString> answer = FileAnswers.front();
    FileAnswers.pop_front();
    if (!answer) {
        return false;
    }
    *chosenPath = *answer;
    return true;
}

void ScriptedDialogs::ShowMessage(QWidget* /*parent*/, QMessageBox::Icon icon, const QString& title,
                                  const QString& text) {
    Messages.push_back({icon, title, text});
    RunQueuedEvents();
    if (WhileMessageShown) {
        WhileMessageShown();
    }
}

void SettleSearch(TMainForm& form) {
    // Only a guard against a search that never ends: on the virtual clock a search takes a
    // fraction of a second, but a machine loaded several times over can stretch it many times.
    constexpr int kSearchGuardMs = 60000;
    const bool ended =
        QTest::qWaitFor([&form] { return !form.Model().SearchUnderWay(); }, kSearchGuardMs);
    EXPECT_TRUE(ended) << "the device search did not end";
}

void SearchNow(TMainForm& form) {
    form.Model().FindDevice();
    SettleSearch(form);
}

void SearchByTimer(TMainForm& form) {
    form.FindDevTimerTimer();
    SettleSearch(form);
}

FormFixture::~FormFixture() {
    form_.reset();
}

TMainForm& FormFixture::Start(std::vector<std::string> arguments,
                              std::optional<std::vector<uint8_t>> embedded) {
    MainFormDeps deps;
    deps.Tones = &Tones;
    deps.Dialogs = RealDialogs ? nullptr : &Dialogs;
    deps.Arguments = std::move(arguments);
    deps.AppDirectoryOverride = Dir.Path();
    deps.EmbeddedImage = [embedded] { return embedded; };
    if (!ProgramBackend) {
        deps.Backend = OtherBackend != nullptr ? OtherBackend : &Backend;
        deps.Clock = &Clock;
    }
    deps.FindDevIntervalMs = FindDevIntervalMs;
    form_ = std::make_unique<TMainForm>(std::move(deps));
    form_->show();
    // The lines the window logs at start (where the job history is kept) are kept apart, so that
    // a test's log holds only what its own actions add.
    StartLog = form_->logMemo->toPlainText().toStdString();
    form_->logMemo->clear();
    return *form_;
}

void FormFixture::Click(const char* buttonName) {
    QPushButton* button = Child<QPushButton>(buttonName);
    if (button == nullptr) {
        throw std::runtime_error(std::string("no button ") + buttonName);
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace korvalin::test
