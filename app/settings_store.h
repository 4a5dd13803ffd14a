// The window's settings as plain data: what is read when the window is first shown and what is
// written when it is destroyed, sections "COMMON" and "FILES".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/profile_file.h"

namespace korvalin {

struct SettingsOnStart {
    std::string MainForm;            // "top,left" as stored, empty when missing
    std::vector<std::string> Files;  // non-empty "FILES" values in file order
    std::string LastFile;            // empty when missing
};

struct SettingsOnExit {
    std::optional<std::string> MainForm;  // written only when the window has moved
    std::string LastFile;                 // always written, also when empty
    std::vector<std::string> Files;       // written as keys "0" to "n-1"; later keys stay
};

SettingsOnStart ReadSettings(const ProfileFile& file);

// Writes entry by entry, each saved at once. Stops at the first failed write and returns its
// message "Unable to write to <path>"; nothing when every write succeeded.
std::optional<std::string> WriteSettings(ProfileFile& file, const SettingsOnExit& settings);

}  // namespace korvalin
