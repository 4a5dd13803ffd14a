// Removing the temporary files of settings writes cut short by a kill.
#include "form/settings_leftovers.h"

#include <algorithm>
#include <string_view>
#include <system_error>

namespace korvalin {
namespace {

// Scans the settings file's directory once and deletes stale temporaries, checking the exact shape
// of a name before asking for the file's attributes. Failures stay silent: a path that cannot be
// resolved or listed ends the scan, while an error on one entry skips just that entry.
constexpr size_t kUniquePartLength = 6;  // the XXXXXX that mkstemp fills

bool IsUniquePart(std::string_view part) {
    return part.size() == kUniquePartLength && std::all_of(part.begin(), part.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// ".<settings name>.XXXXXX"
bool IsTemporaryOf(std::string_view candidate, std::string_view settingsName) {
    const std::string_view prefix = ".";
    // For "settings.ini" the length must be 1 + 12 + 1 + 6 = 20, which also keeps the index past
    // the name in range below.
    if (candidate.size() != prefix.size() + settingsName.size() + 1 + kUniquePartLength ||
        !candidate.starts_with(prefix)) {
        return false;
    }
    candidate.remove_prefix(prefix.size());
    if (!candidate.starts_with(settingsName) || candidate[settingsName.size()] != '.') {
        return false;
    }
    return IsUniquePart(candidate.substr(settingsName.size() + 1));
}

}  // namespace

void RemoveLeftoverSettingsTemporaries(const std::string& settingsPath,
                                       std::filesystem::file_time_type now) {
    std::error_code error;
    // The atomic write puts its temporary file beside the file a link points to.
    const std::filesystem::path target = std::filesystem::weakly_canonical(settingsPath, error);
    if (error || !target.has_filename()) {
        return;
    }
    const std::string settingsName = target.filename().string();
    std::filesystem::directory_iterator entries(target.parent_path(), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::directory_entry& entry = *entries;
        // Kept apart from the loop's own error, so that a file vanishing mid-scan does not stop
        // the rest.
        std::error_code entryError;
        // is_regular_file follows links, so a link to a regular file needs its own test.
        if (!IsTemporaryOf(entry.path().filename().string(), settingsName) ||
            !entry.is_regular_file(entryError) || entry.is_symlink(entryError)) {
            continue;
        }
        const auto modified = entry.last_write_time(entryError);
        // A modification time later than now gives a negative age, and the file stays.
        if (!entryError && now - modified > kLeftoverAge) {
            std::filesystem::remove(entry.path(), entryError);
        }
    }
}

}  // namespace korvalin
