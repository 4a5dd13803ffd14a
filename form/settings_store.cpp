// Reading and writing the window's settings entries.
#include "form/settings_store.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace korvalin {
namespace {

// Maps the window's settings to entries of the INI file and back. At start one snapshot supplies
// all values, and the keys found under "FILES" are returned with the list. Handed back at exit,
// those keys decide which old entries are removed; the new list is numbered from 0, and all
// changes go to the file as one batch.
constexpr const char* kCommonSection = "COMMON";
constexpr const char* kFilesSection = "FILES";
constexpr const char* kPositionKey = "MainForm";
constexpr const char* kLastFileKey = "LastFile";

// True when key is one of "0" to "count-1" exactly as written at exit.
bool IsRewrittenKey(const std::string& key, size_t count) {
    size_t number = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
    // Parsing alone would accept leading zeros, so the text is compared too: with count 3, "2" is
    // rewritten, while "02" and "3" are not.
    return error == std::errc() && end == key.data() + key.size() && number < count &&
           key == std::to_string(number);
}

}  // namespace

SettingsOnStart ReadSettings(const ProfileFile& file) {
    const ProfileSnapshot snapshot = file.Read();
    SettingsOnStart settings;
    settings.MainForm = snapshot.ReadString(kCommonSection, kPositionKey, "");
    for (std::string& key : snapshot.ReadSectionKeys(kFilesSection)) {
        std::string value = snapshot.ReadString(kFilesSection, key, "");
        // An entry with an empty value is skipped along with its key, so it is not queued for
        // removal at exit.
        if (value.empty()) {
            continue;
        }
        // A path listed twice (left by an older version) is one entry; its second key goes too.
        if (std::find(settings.Files.begin(), settings.Files.end(), value) ==
            settings.Files.end()) {
            settings.Files.push_back(std::move(value));
        }
        settings.FileKeys.push_back(std::move(key));
    }
    settings.LastFile = snapshot.ReadString(kCommonSection, kLastFileKey, "");
    return settings;
}

std::optional<std::string> WriteSettings(ProfileFile& file, const SettingsOnExit& settings) {
    std::vector<ProfileChange> changes;
    if (settings.MainForm) {
        changes.push_back({kCommonSection, kPositionKey, *settings.MainForm});
    }
    if (settings.LastFile) {
        changes.push_back({kCommonSection, kLastFileKey, *settings.LastFile});
    }
    for (const std::string& key : settings.LoadedFileKeys) {
        // Rewritten keys are overwritten below instead of deleted: loaded keys 0, 1 and 5 with two
        // files delete just 5.
        if (!IsRewrittenKey(key, settings.Files.size())) {
            changes.push_back({kFilesSection, key, std::nullopt});
        }
    }
    for (size_t i = 0; i < settings.Files.size(); ++i) {
        changes.push_back({kFilesSection, std::to_string(i), settings.Files[i]});
    }
    if (!file.Write(changes)) {
        return "Unable to write to " + file.Path();
    }
    return std::nullopt;
}

}  // namespace korvalin
