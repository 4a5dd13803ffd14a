// The real message boxes and file dialogs when SIGTERM or SIGINT comes: what the signal does on
// the loop (CloseOnSignal::CloseEverything; the pipe from the handler to it is the real
// programs' test, program_signals_test.cpp) closes whichever is open, then the window, whose
// settings are written. A box the operator closes with Enter leaves the window working.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "form/profile_file.h"
#include "qt_common/signal_close.h"
#include "tests/app/boot_loader_replies.h"
#include "tests/app/device_search_support.h"
#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

// A guard against a dialog that never opens or a window that never closes, not a measure.
constexpr int kGuardMs = 20000;

// A device whose application answers the boot-loader start: the identification ends in a box.
void PlugADeviceInItsApplication(FormFixture& fixture) {
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    AnswerAs(fixture.Bridge, Answers([](DeviceAnswers& a) {
                 a.Firmware.reset();
                 a.Start = TextBytes("STARTED\r\n");
             }));
}

// Calls open from the loop; once the modal widget it opens (at once, or from a later event) is
// there, its own loop running, act is called with it from that loop. Returns the widget once it
// has closed and open has returned (null: none came).
QWidget* WithModal(const std::function<void()>& open, const std::function<void(QWidget*)>& act) {
    QWidget* seen = nullptr;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget();
            modal != nullptr && seen == nullptr) {
            seen = modal;
            act(modal);
        }
    });
    poll.start();
    bool returned = false;
    QTimer::singleShot(0, qApp, [&] {
        open();
        returned = true;
    });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return returned && seen != nullptr && QApplication::activeModalWidget() == nullptr; },
        kGuardMs));
    return seen;
}

// What the signal pipe's reader runs once the loop takes the signal.
void SignalArrives() {
    CloseOnSignal::CloseEverything();
}

struct DialogCase {
    const char* Name;
    std::function<void(FormFixture&, TMainForm&)> Open;
    bool OpensFileDialog;
};

TEST(DialogsUnderASignal, ASignalClosesTheOpenDialogAndTheWindowAndTheSettingsAreWritten) {
    const DialogCase cases[] = {
        {"the open dialog", [](FormFixture&, TMainForm& form) { form.btnFwOpenClick(); }, true},
        {"the save dialog",
         [](FormFixture&, TMainForm& form) {
             form.Model().AddLog("a line to save");
             form.btnSaveLogClick();
         },
         true},
        {"the identification's box",
         [](FormFixture&, TMainForm& form) { form.FindDevTimerTimer(); }, false},
        {"an error box", [](FormFixture&, TMainForm& form) { form.Model().ShowError("x"); }, false},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FormFixture fixture;
        fixture.RealDialogs = true;
        PlugADeviceInItsApplication(fixture);
        TMainForm& form = StartQuiet(fixture);
        form.move(40, 30);

        bool fileDialog = false;
        bool messageBox = false;
        QWidget* modal = WithModal([&] { c.Open(fixture, form); },
                                   [&](QWidget* opened) {
                                       fileDialog = qobject_cast<QFileDialog*>(opened) != nullptr;
                                       messageBox = qobject_cast<QMessageBox*>(opened) != nullptr;
                                       SignalArrives();
                                   });
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(fileDialog, c.OpensFileDialog);
        EXPECT_EQ(messageBox, !c.OpensFileDialog);

        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QApplication::activeModalWidget() == nullptr && !form.isVisible(); },
            kGuardMs));
        SettleSearch(form);
        fixture.Finish();
        EXPECT_EQ(
            ProfileFile(fixture.Dir.File("Korvalin.ini")).ReadString("COMMON", "MainForm", ""),
            "30,40");
    }
}

// The device in its application, the box, Enter: the window lives on and searches again; then
// SIGTERM closes it and its settings are written.
TEST(DialogsUnderASignal, EnterClosesTheIdentificationBoxAndTheWindowLivesOnUntilASignal) {
    FormFixture fixture;
    fixture.RealDialogs = true;
    PlugADeviceInItsApplication(fixture);
    TMainForm& form = StartQuiet(fixture);
    form.move(40, 30);

    QString boxText;
    QWidget* box = WithModal([&form] { form.FindDevTimerTimer(); },
                             [&boxText](QWidget* opened) {
                                 if (auto* message = qobject_cast<QMessageBox*>(opened)) {
                                     boxText = message->text();
                                 }
                                 QTest::keyClick(opened, Qt::Key_Return);
                             });
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(boxText, QStringLiteral("Отключите прибор и подключите заново."));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    SettleSearch(form);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Shown(form), (Display{"123", kNoValue, kNoValue, false}));

    AnswerAs(fixture.Bridge, {});  // replugged in its boot loader
    SearchNow(form);
    EXPECT_EQ(Shown(form), (Display{"123", "TAVI-2.18", "BOOT-1.15lx", true}));

    SignalArrives();
    EXPECT_TRUE(QTest::qWaitFor([&form] { return !form.isVisible(); }, kGuardMs));
    fixture.Finish();
    EXPECT_EQ(ProfileFile(fixture.Dir.File("Korvalin.ini")).ReadString("COMMON", "MainForm", ""),
              "30,40");
}

}  // namespace
}  // namespace korvalin::test
