// Temporary files that a write of the settings file leaves when the program is killed mid-write.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace korvalin {

// A temporary file younger than this may belong to a write of another copy of the program, in
// progress now; older ones are left over from a kill.
inline constexpr std::chrono::seconds kLeftoverAge{60};

// Removes the regular files ".<name>.XXXXXX" (six letters or digits, as the atomic write names
// them) beside the settings file at settingsPath, the links followed, that were last modified more
// than kLeftoverAge before now. Anything that cannot be removed is left alone.
void RemoveLeftoverSettingsTemporaries(const std::string& settingsPath,
                                       std::filesystem::file_time_type now);

}  // namespace korvalin
