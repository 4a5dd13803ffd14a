// The window's settings as plain data: what is read when the window is first shown and what is
// written when it is destroyed, sections "COMMON" and "FILES".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/profile_file.h"

namespace korvalin {

struct SettingsOnStart {
    std::string MainForm;               // "top,left" as stored, empty when missing
    std::vector<std::string> Files;     // non-empty "FILES" values in file order
    std::vector<std::string> FileKeys;  // the keys those values stood under
    std::string LastFile;               // empty when missing
};

struct SettingsOnExit {
    std::optional<std::string> MainForm;  // written only when the window has moved
    std::string LastFile;                 // always written, also when empty
    std::vector<std::string> Files;       // written as keys "0" to "n-1"; later keys stay
    // Keys read into the list at start. Those not rewritten as "0" to "n-1" are removed, so that
    // the list read at the next start holds each entry once.
    std::vector<std::string> LoadedFileKeys;
};

// One read of the file.
SettingsOnStart ReadSettings(const ProfileFile& file);

// Writes every entry with one read and one write of the file. Returns the message
// "Unable to write to <path>" when that fails (the file is then as it was); nothing on success.
std::optional<std::string> WriteSettings(ProfileFile& file, const SettingsOnExit& settings);

}  // namespace korvalin
