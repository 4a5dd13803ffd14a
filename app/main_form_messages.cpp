// The operator's messages and the log lines: ShowError, ShowResult, AddLog.
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QString>
#include <cstdint>

#include "app/main_form.h"
#include "app/message_line.h"
#include "app/text_codec.h"

namespace korvalin {
namespace {

// With "nomessages" a message is announced by three rising tones instead of a box.
constexpr uint32_t kMessageTonesHz[] = {500, 1000, 1500};
constexpr uint32_t kMessageToneMs = 50;
const QColor kErrorColour(255, 0, 0);
const QColor kSuccessColour(0, 128, 0);
const QString kMessageTitle = QStringLiteral("Korvalin");

}  // namespace

void TMainForm::AddLog(const std::string& text) {
    if (text.empty()) {
        return;
    }
    logMemo->appendPlainText(ToQt(text));
}

void TMainForm::ShowError(const std::string& text) {
    Report(text, true, false);
}

void TMainForm::ShowResult(const std::string& text, bool isError) {
    Report(text, isError, false);
}

// Stays through the searches that follow, until the next job or message.
void TMainForm::ShowLastingError(const std::string& text) {
    Report(text, true, true);
}

// A new message takes the place of a job's outcome, and lasts only if it is one itself. The box
// comes last: its loop runs queued events, and they see the message's state already settled.
void TMainForm::Report(const std::string& text, bool isError, bool lasting) {
    messageLasting_ = lasting;
    if (!NoMessages) {
        dialogs_.ShowMessage(this, isError ? QMessageBox::Critical : QMessageBox::Information,
                             kMessageTitle, ToQt(text));
        return;
    }
    for (const uint32_t hz : kMessageTonesHz) {
        tones_.Beep(hz, kMessageToneMs);
    }
    lblMessage->setVisible(true);
    ShowWholeMessage(lblMessage, ToQt(text));
    QPalette palette = lblMessage->palette();
    palette.setColor(QPalette::WindowText, isError ? kErrorColour : kSuccessColour);
    lblMessage->setPalette(palette);
}

}  // namespace korvalin
