// The log panel: opening and closing it (the window's two heights) and the clear and save buttons.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

#include "app/log_file.h"
#include "app/main_form.h"
#include "app/text_codec.h"

namespace korvalin {

void TMainForm::btnHideLogClick() {
    if (OuterHeight() > kCompactOuterHeight) {
        ShowCompact();
    } else {
        ShowLogPanel();
    }
}

// Compact: the log hidden and no vertical resizing. The minimum is set first, so that a minimum
// left over from the open panel cannot hold the window above the compact height.
void TMainForm::ShowCompact() {
    const int compact = kCompactOuterHeight - kFrameHeight;
    setMinimumHeight(compact);
    setMaximumHeight(compact);
    resize(width(), compact);
    btnHideLog->setText(tr("Показать журнал"));
    btnClearLog->hide();
    btnSaveLog->hide();
    LogVisible = false;
}

// Open: resizable down to the least height, no upper limit.
void TMainForm::ShowLogPanel() {
    setMaximumHeight(QWIDGETSIZE_MAX);
    setMinimumHeight(kLogMinOuterHeight - kFrameHeight);
    resize(width(), kLogOuterHeight - kFrameHeight);
    btnHideLog->setText(tr("Скрыть журнал"));
    btnClearLog->show();
    btnSaveLog->show();
    LogVisible = true;
}

void TMainForm::btnClearLogClick() {
    logMemo->clear();
}

// The memo's paragraphs, joined by '\n', counted as the memo's lines.
std::vector<std::string> TMainForm::LogLines() const {
    std::string text;
    for (QTextBlock block = logMemo->document()->begin(); block.isValid(); block = block.next()) {
        if (block != logMemo->document()->begin()) {
            text += '\n';
        }
        text += FromQt(block.text());
    }
    return SplitLogLines(text);
}

void TMainForm::btnSaveLogClick() {
    if (LogLines().empty()) {
        return;
    }
    QString path;
    if (!dialogs_.RunFileDialog(SaveDialog(), &path)) {
        return;
    }
    // Taken once the dialog is closed: its loop ran on, and the log may have grown (or been
    // cleared) meanwhile. A file that cannot be created is passed over without a message.
    WriteLogFile(FromQt(path), LogLines());
}

}  // namespace korvalin
