// The settings file: reading it when the window is first shown, the saved position, and writing
// it when the window is destroyed.
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <algorithm>
#include <filesystem>

#include "app/image_source.h"
#include "app/main_form.h"
#include "app/settings_leftovers.h"
#include "app/settings_store.h"
#include "app/text_codec.h"
#include "app/window_position.h"
#include "files/settings_location.h"

namespace korvalin {
namespace {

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

// At least this much of the frame's top is taken as the title bar: the platform may not have
// framed the window yet, or may draw only a thin border.
constexpr int kTypicalTitleBarHeight = 30;

}  // namespace

int TMainForm::TitleBarHeight() const {
    return std::max(geometry().top() - frameGeometry().top(), kTypicalTitleBarHeight);
}

void TMainForm::LoadSettings() {
    // The place is chosen once per run, so that the end writes where the start read.
    settingsPath_ = ChooseSettingsPath(ProbeSettingsPlace(AppDirectory));
    RemoveLeftoverSettingsTemporaries(settingsPath_, std::filesystem::file_time_type::clock::now());
    const ProfileFile file(settingsPath_);
    const SettingsOnStart settings = ReadSettings(file);
    SavedPosition = settings.MainForm;
    AppendRecentFiles(settings.Files);
    loadedFileKeys_ = settings.FileKeys;
    if (edFWFile->currentText().isEmpty()) {
        ShowImagePath(settings.LastFile);
    }
}

// A position is two numbers or none: a text that holds fewer (a half-written "MainForm=50") is
// ignored whole, the platform places the window, and the end writes a whole position back.
void TMainForm::RestoreWindowPosition(const std::string& position) {
    const ScannedPosition scanned = ScanPosition(position);
    positionUnreadable_ = !position.empty() && scanned.Count < 2;
    if (scanned.Count < 2) {
        return;
    }
    SavedTop = scanned.Top;
    SavedLeft = scanned.Left;
    const ScreenRect placed =
        PlaceOnScreen({SavedLeft, SavedTop, frameGeometry().width(), frameGeometry().height()},
                      TitleBarHeight(), UsableScreens());
    move(placed.Left, placed.Top);
}

// Moved since the position was read, or the stored text held no whole position.
bool TMainForm::PositionToSave() const {
    return positionUnreadable_ || y() != SavedTop || x() != SavedLeft;
}

void TMainForm::FormDestroy() {
    // A window that was never shown has no settings folder and nothing read to save back.
    if (settingsPath_.empty()) {
        return;
    }
    ProfileFile file(settingsPath_);
    SettingsOnExit settings;
    if (PositionToSave()) {
        SavedPosition = FormatPosition(y(), x());
        settings.MainForm = SavedPosition;
    }
    // An image named on the command line that could not be used does not replace the last file.
    if (commandLineImageFault_.empty()) {
        settings.LastFile = StoredImagePath(ImageFilePath());
    }
    settings.Files = StoredRecentFiles(RecentFiles());
    settings.LoadedFileKeys = loadedFileKeys_;
    if (const std::optional<std::string> failure = WriteSettings(file, settings)) {
        dialogs_.ShowMessage(nullptr, QMessageBox::Critical, QStringLiteral("Korvalin"),
                             ToQt(*failure));
    }
}

// The entries as the system's bytes: a name that is not valid text is written back unchanged.
std::vector<std::string> TMainForm::RecentFiles() const {
    std::vector<std::string> paths;
    for (int i = 0; i < edFWFile->count(); ++i) {
        const QVariant bytes = edFWFile->itemData(i);
        paths.push_back(bytes.isValid() ? bytes.toByteArray().toStdString()
                                        : FromQtPath(edFWFile->itemText(i)));
    }
    return paths;
}

// Adds entries at the end of the list; the box's text stays what it was (QComboBox would
// otherwise show the first entry added to an empty list).
void TMainForm::AppendRecentFiles(const std::vector<std::string>& paths) {
    const QString text = edFWFile->currentText();
    for (const std::string& path : paths) {
        edFWFile->addItem(ToQtPath(path), QByteArray::fromStdString(path));
    }
    edFWFile->setCurrentIndex(-1);
    edFWFile->setEditText(text);
}

}  // namespace korvalin
