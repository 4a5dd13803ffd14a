// Where the settings file lives: beside the executable like a portable copy, else in the user's
// configuration folder (an installed program cannot write beside itself). The job history follows
// the same portable-copy rule (history/history_location.h).
#pragma once

#include <cstddef>
#include <string>

namespace korvalin {

inline constexpr const char* kSettingsFileName = "Korvalin.ini";
// Largest settings file read; anything bigger is not a settings file of ours.
inline constexpr size_t kMaxSettingsFileBytes = 16U * 1024U * 1024U;

// What the choice depends on, gathered by ProbeSettingsPlace so that the rule itself is pure.
struct SettingsPlace {
    std::string AppDirectory;  // ends in a path separator
    bool AppDirectoryHoldsFile = false;
    bool AppDirectoryWritable = false;
    std::string XdgConfigHome;  // $XDG_CONFIG_HOME, empty when unset
    std::string Home;           // $HOME, empty when unset
    std::string XdgDataHome;    // $XDG_DATA_HOME, empty when unset
};

// True when the program's files go beside the executable (a portable copy).
bool IsPortablePlace(const SettingsPlace& place);

// "$base/" for an absolute base, else "$HOME/homeFallback/", else empty: the XDG rule.
std::string XdgFolder(const std::string& base, const std::string& home,
                      const std::string& homeFallback);

// The executable's folder when it holds the file or is writable; otherwise
// $XDG_CONFIG_HOME/korvalin/ (only an absolute value counts), else ~/.config/korvalin/; the
// executable's folder again when neither variable helps.
std::string ChooseSettingsPath(const SettingsPlace& place);

// Fills a SettingsPlace from the file system and the environment.
SettingsPlace ProbeSettingsPlace(const std::string& appDirectory);

}  // namespace korvalin
