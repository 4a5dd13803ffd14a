// Where the settings file lives: beside the executable like a portable copy, else in the user's
// configuration folder (an installed program cannot write beside itself): on Windows
// %APPDATA%\Korvalin\. The job history follows the same portable-copy rule
// (history/history_location.h), and on Windows the station file too.
#pragma once

#include <cstddef>
#include <string>

namespace korvalin {

inline constexpr const char* kSettingsFileName = "Korvalin.ini";
// The folder in the user's roaming application data (%APPDATA%) that holds the program's files on
// Windows when they cannot be kept beside it.
inline constexpr const char* kRoamingFolderName = "Korvalin";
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

// On Windows: the executable's folder when it holds the file or is writable; otherwise
// %APPDATA%\Korvalin\ (roamingAppData is %APPDATA%); the executable's folder again when the
// system names no such folder.
std::string ChooseWindowsFilePath(const SettingsPlace& place, const std::string& roamingAppData,
                                  const std::string& fileName);

// Fills a SettingsPlace for the file (the settings file unless named) from the file system and
// the environment.
SettingsPlace ProbeSettingsPlace(const std::string& appDirectory,
                                 const std::string& fileName = kSettingsFileName);

// The settings file of the program in appDirectory by this system's rule: ChooseSettingsPath's,
// on Windows ChooseWindowsFilePath's.
std::string SettingsFilePath(const std::string& appDirectory);

// Whether a new file can be made in the folder.
bool FolderTakesNewFiles(const std::string& folder);

// The user's roaming application data folder (%APPDATA%) on Windows, in the program's 8-bit
// encoding as every path; empty elsewhere, and when the system names none.
std::string RoamingAppDataFolder();

}  // namespace korvalin
