// The window's settings as plain data: what is read when the window is first shown and what is
// written when it is destroyed, sections "COMMON" and "FILES".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "form/profile_file.h"

namespace korvalin {

struct SettingsOnStart {
    std::string MainForm;               // "top,left" as stored, empty when missing
    std::vector<std::string> Files;     // non-empty "FILES" values in file order, each once
    std::vector<std::string> FileKeys;  // the keys of all non-empty values, repeated ones too
    std::string LastFile;               // empty when missing
};

struct SettingsOnExit {
    std::optional<std::string> MainForm;  // written only when the window has moved
    // Written also when empty; nothing: left as it stands (the image named on the command line
    // could not be used, and the operator chose none).
    std::optional<std::string> LastFile;
    std::vector<std::string> Files;  // written as keys "0" to "n-1"; later keys stay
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
