// The settings file location rules and their probe of the file system (the system's own part is in
// settings_location_posix.cpp and settings_location_windows.cpp).
#include "files/settings_location.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace korvalin {
namespace {

// Gathers facts about the program's folder and the environment in ProbeSettingsPlace, then picks a
// path from them by string work alone. The Choose functions share IsPortablePlace, so a portable
// copy is recognised alike on each system. An empty folder string means "no such place" and leads
// to the next candidate.
std::string WithSeparator(std::string directory) {
    if (!directory.empty() && directory.back() != '/') {
        directory += '/';
    }
    return directory;
}

// An unset variable and one set to nothing both come back empty, and the rules treat them the
// same.
std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

// A file already there wins even in a read-only folder, so existing settings stay in use.
bool IsPortablePlace(const SettingsPlace& place) {
    return place.AppDirectoryHoldsFile || place.AppDirectoryWritable;
}

std::string XdgFolder(const std::string& base, const std::string& home,
                      const std::string& homeFallback) {
    // A relative base is ignored and the home folder tried instead: with home /home/u and fallback
    // .config/ the result is /home/u/.config/. The fallback is appended as given, so it must bring
    // its own final slash.
    if (!base.empty() && base.front() == '/') {
        return WithSeparator(base);
    }
    if (!home.empty()) {
        return WithSeparator(home) + homeFallback;
    }
    return {};
}

std::string ChooseSettingsPath(const SettingsPlace& place) {
    if (IsPortablePlace(place)) {
        return place.AppDirectory + kSettingsFileName;
    }
    const std::string folder = XdgFolder(place.XdgConfigHome, place.Home, ".config/");
    if (!folder.empty()) {
        return folder + "korvalin/" + kSettingsFileName;
    }
    return place.AppDirectory + kSettingsFileName;
}

std::string ChooseWindowsFilePath(const SettingsPlace& place, const std::string& roamingAppData,
                                  const std::string& fileName) {
    if (IsPortablePlace(place) || roamingAppData.empty()) {
        return place.AppDirectory + fileName;
    }
    // Avoids a doubled separator when the folder already ends in either kind of slash.
    const bool separated = roamingAppData.back() == '\\' || roamingAppData.back() == '/';
    return roamingAppData + (separated ? "" : "\\") + kRoamingFolderName + "\\" + fileName;
}

SettingsPlace ProbeSettingsPlace(const std::string& appDirectory, const std::string& fileName) {
    SettingsPlace place;
    place.AppDirectory = appDirectory;
    std::error_code error;
    // The error_code form does not throw on a file system error; a failed probe simply counts as
    // no file.
    place.AppDirectoryHoldsFile = std::filesystem::exists(appDirectory + fileName, error);
    place.AppDirectoryWritable = !appDirectory.empty() && FolderTakesNewFiles(appDirectory);
    place.XdgConfigHome = EnvironmentValue("XDG_CONFIG_HOME");
    place.Home = EnvironmentValue("HOME");
    place.XdgDataHome = EnvironmentValue("XDG_DATA_HOME");
    return place;
}

}  // namespace korvalin
