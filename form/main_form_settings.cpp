// The settings file: reading it when the window is first shown, the saved position, and writing
// it when the window is destroyed.
#include <filesystem>

#include "files/settings_location.h"
#include "form/image_source.h"
#include "form/main_form_model.h"
#include "form/profile_file.h"
#include "form/settings_leftovers.h"
#include "form/settings_store.h"
#include "form/window_position.h"

namespace korvalin {

void MainFormModel::LoadSettings() {
    // The place is chosen once per run, so that the end writes where the start read.
    settingsPath_ = SettingsFilePath(AppDirectory);
    RemoveLeftoverSettingsTemporaries(settingsPath_, std::filesystem::file_time_type::clock::now());
    const ProfileFile file(settingsPath_);
    const SettingsOnStart settings = ReadSettings(file);
    SavedPosition = settings.MainForm;
    AppendRecentFiles(settings.Files);
    loadedFileKeys_ = settings.FileKeys;
    if (state_.ImagePath.empty()) {
        ShowImagePath(settings.LastFile);
    }
}

// A position is two numbers or none: a text that holds fewer (a half-written "MainForm=50") is
// ignored whole, the platform places the window, and the end writes a whole position back.
void MainFormModel::RestoreWindowPosition(const std::string& position) {
    const ScannedPosition scanned = ScanPosition(position);
    positionUnreadable_ = !position.empty() && scanned.Count < 2;
    if (scanned.Count < 2) {
        return;
    }
    SavedTop = scanned.Top;
    SavedLeft = scanned.Left;
    restore_ = WindowPlace{SavedTop, SavedLeft};
}

std::optional<WindowPlace> MainFormModel::PositionToRestore() const {
    return restore_;
}

void MainFormModel::WriteSettings(WindowPlace place) {
    // A window that was never shown has no settings folder and nothing read to save back.
    if (settingsPath_.empty()) {
        return;
    }
    ProfileFile file(settingsPath_);
    SettingsOnExit settings;
    // Moved since the position was read, or the stored text held no whole position.
    if (positionUnreadable_ || place.Top != SavedTop || place.Left != SavedLeft) {
        SavedPosition = FormatPosition(place.Top, place.Left);
        settings.MainForm = SavedPosition;
    }
    // An image named on the command line that could not be used does not replace the last file.
    if (commandLineImageFault_.empty()) {
        settings.LastFile = StoredImagePath(ImageFilePath());
    }
    settings.Files = StoredRecentFiles(state_.RecentFiles);
    settings.LoadedFileKeys = loadedFileKeys_;
    if (const std::optional<std::string> failure = korvalin::WriteSettings(file, settings)) {
        host_.ShowMessage(MessageOwner::None, MessageIcon::Critical, *failure);
    }
}

// Adds entries at the end of the list; the path box's text stays what it was.
void MainFormModel::AppendRecentFiles(const std::vector<std::string>& paths) {
    state_.RecentFiles.insert(state_.RecentFiles.end(), paths.begin(), paths.end());
    Repaint();
}

}  // namespace korvalin
