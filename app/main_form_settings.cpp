// The settings file: reading it when the window is first shown, the saved position, and writing
// it when the window is destroyed.
#include <QComboBox>
#include <QString>

#include "app/main_form.h"
#include "app/settings_location.h"
#include "app/settings_store.h"
#include "app/text_codec.h"
#include "app/window_position.h"

namespace korvalin {

void TMainForm::LoadSettings() {
    // The place is chosen once per run, so that the end writes where the start read.
    settingsPath_ = ChooseSettingsPath(ProbeSettingsPlace(AppDirectory));
    const ProfileFile file(settingsPath_);
    const SettingsOnStart settings = ReadSettings(file);
    SavedPosition = settings.MainForm;
    AppendRecentFiles(settings.Files);
    if (edFWFile->currentText().isEmpty()) {
        edFWFile->setEditText(ToQt(settings.LastFile));
    }
}

void TMainForm::RestoreWindowPosition(const std::string& position) {
    const ScannedPosition scanned = ScanPosition(position);
    if (scanned.Count >= 1) {
        SavedTop = scanned.Top;
    }
    if (scanned.Count < 2) {
        return;
    }
    SavedLeft = scanned.Left;
    move(SavedLeft, SavedTop);
}

void TMainForm::FormDestroy() {
    // A window that was never shown has no settings folder and nothing read to save back.
    if (settingsPath_.empty()) {
        return;
    }
    ProfileFile file(settingsPath_);
    SettingsOnExit settings;
    if (y() != SavedTop || x() != SavedLeft) {
        SavedPosition = FormatPosition(y(), x());
        settings.MainForm = SavedPosition;
    }
    settings.LastFile = FromQt(edFWFile->currentText());
    settings.Files = RecentFiles();
    if (const std::optional<std::string> failure = WriteSettings(file, settings)) {
        dialogs_.ShowMessage(nullptr, QMessageBox::Critical, QStringLiteral("Korvalin"),
                             ToQt(*failure));
    }
}

std::vector<std::string> TMainForm::RecentFiles() const {
    std::vector<std::string> paths;
    for (int i = 0; i < edFWFile->count(); ++i) {
        paths.push_back(FromQt(edFWFile->itemText(i)));
    }
    return paths;
}

// Adds entries at the end of the list; the box's text stays what it was (QComboBox would
// otherwise show the first entry added to an empty list).
void TMainForm::AppendRecentFiles(const std::vector<std::string>& paths) {
    const QString text = edFWFile->currentText();
    for (const std::string& path : paths) {
        edFWFile->addItem(ToQt(path));
    }
    edFWFile->setCurrentIndex(-1);
    edFWFile->setEditText(text);
}

}  // namespace korvalin
