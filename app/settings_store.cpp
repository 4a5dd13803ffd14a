// Reading and writing the window's settings entries.
#include "app/settings_store.h"

namespace korvalin {
namespace {

// Maps the window's settings to entries of a ProfileFile: the position and the last file stand in
// one section, the file list in another. The list is read under whatever keys its section holds,
// in file order, but written under numbers counted from 0.
constexpr const char* kCommonSection = "COMMON";
constexpr const char* kFilesSection = "FILES";
constexpr const char* kPositionKey = "MainForm";
constexpr const char* kLastFileKey = "LastFile";

}  // namespace

SettingsOnStart ReadSettings(const ProfileFile& file) {
    SettingsOnStart settings;
    settings.MainForm = file.ReadString(kCommonSection, kPositionKey, "");
    for (const std::string& key : file.ReadSectionKeys(kFilesSection)) {
        std::string value = file.ReadString(kFilesSection, key, "");
        // An entry without text would be a blank line in the list, so it is passed over.
        if (!value.empty()) {
            settings.Files.push_back(std::move(value));
        }
    }
    settings.LastFile = file.ReadString(kCommonSection, kLastFileKey, "");
    return settings;
}

std::optional<std::string> WriteSettings(ProfileFile& file, const SettingsOnExit& settings) {
    const std::string failure = "Unable to write to " + file.Path();
    // Without a new position the write is skipped and the stored one stays.
    if (settings.MainForm && !file.WriteString(kCommonSection, kPositionKey, *settings.MainForm)) {
        return failure;
    }
    // Written even when empty, which replaces a name stored earlier.
    if (!file.WriteString(kCommonSection, kLastFileKey, settings.LastFile)) {
        return failure;
    }
    for (size_t i = 0; i < settings.Files.size(); ++i) {
        if (!file.WriteString(kFilesSection, std::to_string(i), settings.Files[i])) {
            return failure;
        }
    }
    return std::nullopt;
}

}  // namespace korvalin
