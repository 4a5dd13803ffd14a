// The window's painting of the model's state, and what it does for the model: message boxes, file
// dialogs, keys for the service chord, the saved position.
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <algorithm>

#include "app/label_text.h"
#include "app/main_form.h"
#include "app/message_line.h"
#include "form/window_position.h"
#include "qt_common/text_codec.h"

namespace korvalin {
namespace {

const QColor kMessageMaroon(128, 0, 0);
const QColor kErrorColour(255, 0, 0);
const QColor kSuccessColour(0, 128, 0);
const QString kMessageTitle = QStringLiteral("Korvalin");

// At least this much of the frame's top is taken as the title bar: the platform may not have
// framed the window yet, or may draw only a thin border.
constexpr int kTypicalTitleBarHeight = 30;

// The screens' usable areas, the primary screen first.
std::vector<ScreenRect> UsableScreens() {
    std::vector<ScreenRect> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        const ScreenRect rect{area.x(), area.y(), area.width(), area.height()};
        screens.insert(screen == primary ? screens.begin() : screens.end(), rect);
    }
    return screens;
}

// The chord's letters by their place on the keyboard, as XKB key codes (the Linux input key code
// plus 8; what the X11 and Wayland platforms report as the native scan code). A layout without
// Latin letters (Russian, for one) gives these keys other key codes, while the chord means the
// keys themselves, as the Windows virtual keys do whatever the layout.
struct KeyPlace {
    quint32 ScanCode;
    int Letter;
};
constexpr KeyPlace kChordKeyPlaces[] = {{25 + 8, 'P'}, {21 + 8, 'Y'}, {16 + 8, 'Q'}};
constexpr int kLatin1End = 0x100;  // Qt's key codes below this are Latin-1 characters and keys

// The key as the chord reads it: Latin letters as they are, other characters by their place.
int ChordLetter(const QKeyEvent& event) {
    const int key = event.key();
    if (key < kLatin1End || key >= Qt::Key_Escape) {  // Latin-1, or a function key
        return key;
    }
    for (const KeyPlace& place : kChordKeyPlaces) {
        if (event.nativeScanCode() == place.ScanCode) {
            return place.Letter;
        }
    }
    return key;
}

const QColor& ColourOf(MessageColour colour) {
    switch (colour) {
        case MessageColour::Error:
            return kErrorColour;
        case MessageColour::Success:
            return kSuccessColour;
        case MessageColour::Plain:
            break;
    }
    return kMessageMaroon;
}

}  // namespace

void TMainForm::Paint(const MainFormState& state) {
    painting_ = true;
    const MainFormState* before = painted_ ? &*painted_ : nullptr;
    const auto changed = [before, &state](auto member) {
        return before == nullptr || before->*member != state.*member;
    };
    const auto label = [&changed, &state](auto member, QLabel* control) {
        if (changed(member)) {
            SetLabelText(control, ToQt(state.*member));
        }
    };
    label(&MainFormState::Serial, lblSerial);
    label(&MainFormState::DeviceVersion, lblDevVer);
    label(&MainFormState::LoaderVersion, lblLoaderVer);
    label(&MainFormState::ImageVersion, lblFileVer);
    label(&MainFormState::ImageDate, lblFirmwDate);
    PaintPathBox(state);
    if (changed(&MainFormState::FileSelectorShown)) {
        edFWFile->setEnabled(state.FileSelectorShown);
        edFWFile->setVisible(state.FileSelectorShown);
        btnFwOpen->setVisible(state.FileSelectorShown);
    }
    btnLoad->setEnabled(state.LoadEnabled);
    btnFwOpen->setEnabled(state.FwOpenEnabled);
    ProgressBar->setValue(state.Progress);
    PaintMessageLine(state);
    if (formShown_ && panelPainted_ != state.LogVisible) {
        PaintLogPanel(state.LogVisible);
    }
    PaintLog(state);
    if (changed(&MainFormState::Caption)) {
        setWindowTitle(ToQt(state.Caption));
    }
    painted_ = state;
    painted_->Log.clear();  // the log is followed by its count alone
    painting_ = false;
}

// The recent files as the box's entries, each carrying its bytes; the box's text as the model
// has it, set only when it changed, so that the operator's own typing stays as typed.
void TMainForm::PaintPathBox(const MainFormState& state) {
    const bool listChanged = !painted_ || painted_->RecentFiles != state.RecentFiles;
    const bool textChanged = !painted_ || painted_->ImagePath != state.ImagePath;
    if (listChanged) {
        const QString text = edFWFile->currentText();
        edFWFile->clear();
        for (const std::string& path : state.RecentFiles) {
            edFWFile->addItem(ToQtPath(path), QByteArray::fromStdString(path));
        }
        edFWFile->setCurrentIndex(-1);
        edFWFile->setEditText(text);
    }
    if (textChanged) {
        edFWFile->setEditText(ToQtPath(state.ImagePath));
    }
}

std::string TMainForm::PathBoxText() const {
    const QString text = edFWFile->currentText();
    if (painted_ && text == ToQtPath(painted_->ImagePath)) {
        return painted_->ImagePath;  // the bytes it was shown from, a name not valid text too
    }
    const int item = edFWFile->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item >= 0) {
        return edFWFile->itemData(item).toByteArray().toStdString();
    }
    return FromQtPath(text);
}

void TMainForm::PaintMessageLine(const MainFormState& state) {
    const bool shownChanged = !painted_ || painted_->MessageShown != state.MessageShown;
    const bool textChanged = !painted_ || painted_->Message != state.Message;
    const bool colourChanged = !painted_ || painted_->Colour != state.Colour;
    if (colourChanged) {
        QPalette palette = lblMessage->palette();
        palette.setColor(QPalette::WindowText, ColourOf(state.Colour));
        lblMessage->setPalette(palette);
    }
    if (!shownChanged && !textChanged) {
        return;
    }
    if (state.MessageShown) {
        lblMessage->setVisible(true);
        ShowWholeMessage(lblMessage, ToQt(state.Message));
    } else {
        lblMessage->setText(QString());
        lblMessage->hide();
    }
}

// Lines are appended as they come; a cleared log is shown afresh.
void TMainForm::PaintLog(const MainFormState& state) {
    if (painted_ && painted_->LogClears != state.LogClears) {
        logMemo->clear();
        logLinesShown_ = 0;
    }
    for (size_t i = std::min(logLinesShown_, state.Log.size()); i < state.Log.size(); ++i) {
        logMemo->appendPlainText(ToQt(state.Log[i]));
    }
    logLinesShown_ = state.Log.size();
}

// Compact: the log hidden and no vertical resizing; the minimum is set first, so that a minimum
// left over from the open panel cannot hold the window above the compact height. Open: resizable
// down to the least height, no upper limit.
void TMainForm::PaintLogPanel(bool logVisible) {
    panelPainted_ = logVisible;
    if (!logVisible) {
        const int compact = kCompactOuterHeight - kFrameHeight;
        setMinimumHeight(compact);
        setMaximumHeight(compact);
        resize(width(), compact);
        btnHideLog->setText(tr("Показать журнал"));
        btnClearLog->hide();
        btnSaveLog->hide();
        return;
    }
    setMaximumHeight(QWIDGETSIZE_MAX);
    setMinimumHeight(kLogMinOuterHeight - kFrameHeight);
    resize(width(), kLogOuterHeight - kFrameHeight);
    btnHideLog->setText(tr("Скрыть журнал"));
    btnClearLog->show();
    btnSaveLog->show();
}

void TMainForm::ShowMessage(MessageOwner owner, MessageIcon icon, const std::string& text) {
    dialogs_.ShowMessage(
        owner == MessageOwner::Window ? this : nullptr,
        icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::Information,
        kMessageTitle, ToQt(text));
}

std::optional<std::string> TMainForm::RunFileDialog(FileDialogKind kind) {
    QString chosen;
    QFileDialog& dialog = kind == FileDialogKind::OpenImage ? OpenDialog() : SaveDialog();
    if (!dialogs_.RunFileDialog(dialog, &chosen)) {
        return std::nullopt;
    }
    return kind == FileDialogKind::OpenImage ? FromQtPath(chosen) : FromQt(chosen);
}

bool TMainForm::FormKeyDown(QKeyEvent* event) {
    ChordKey key;
    key.Key = ChordLetter(*event);
    key.Ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    key.Alt = event->modifiers().testFlag(Qt::AltModifier);
    key.Shift = event->modifiers().testFlag(Qt::ShiftModifier);
    return model_->FormKeyDown(key);
}

int TMainForm::TitleBarHeight() const {
    return std::max(geometry().top() - frameGeometry().top(), kTypicalTitleBarHeight);
}

void TMainForm::RestoreWindowPosition() {
    const std::optional<WindowPlace> saved = model_->PositionToRestore();
    if (!saved) {
        return;
    }
    const ScreenRect placed =
        PlaceOnScreen({saved->Left, saved->Top, frameGeometry().width(), frameGeometry().height()},
                      TitleBarHeight(), UsableScreens());
    move(placed.Left, placed.Top);
}

}  // namespace korvalin
