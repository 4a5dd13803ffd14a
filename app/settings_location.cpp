// The settings file location rule and its probe of the file system.
#include "app/settings_location.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace korvalin {
namespace {

// Picks the settings file's path in two steps: ProbeSettingsPlace gathers facts from the file
// system and the environment, and ChooseSettingsPath turns them into a path without touching
// either. An empty directory gets no slash here, since that would make it the root.
std::string WithSeparator(std::string directory) {
    if (!directory.empty() && directory.back() != '/') {
        directory += '/';
    }
    return directory;
}

std::string EnvironmentValue(const char* name) {
    // getenv returns null for an unset variable, and a std::string cannot be built from null;
    // unset and empty look the same to the chooser.
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::string ChooseSettingsPath(const SettingsPlace& place) {
    if (place.AppDirectoryHoldsFile || place.AppDirectoryWritable) {
        // Joined as is, unlike the two directories below, so AppDirectory has to bring its own
        // separator.
        return place.AppDirectory + kSettingsFileName;
    }
    // A relative value is passed over; "/cfg" and "/cfg/" both give "/cfg/korvalin/" plus the file
    // name.
    if (!place.XdgConfigHome.empty() && place.XdgConfigHome.front() == '/') {
        return WithSeparator(place.XdgConfigHome) + "korvalin/" + kSettingsFileName;
    }
    if (!place.Home.empty()) {
        return WithSeparator(place.Home) + ".config/korvalin/" + kSettingsFileName;
    }
    return place.AppDirectory + kSettingsFileName;
}

SettingsPlace ProbeSettingsPlace(const std::string& appDirectory) {
    SettingsPlace place;
    place.AppDirectory = appDirectory;
    std::error_code error;
    place.AppDirectoryHoldsFile = std::filesystem::exists(appDirectory + kSettingsFileName, error);
    place.AppDirectoryWritable = !appDirectory.empty() && ::access(appDirectory.c_str(), W_OK) == 0;
    place.XdgConfigHome = EnvironmentValue("XDG_CONFIG_HOME");
    place.Home = EnvironmentValue("HOME");
    return place;
}

}  // namespace korvalin
