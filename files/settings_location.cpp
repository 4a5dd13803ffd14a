// The settings file location rule and its probe of the file system.
#include "files/settings_location.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace korvalin {
namespace {

std::string WithSeparator(std::string directory) {
    if (!directory.empty() && directory.back() != '/') {
        directory += '/';
    }
    return directory;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

bool IsPortablePlace(const SettingsPlace& place) {
    return place.AppDirectoryHoldsFile || place.AppDirectoryWritable;
}

std::string XdgFolder(const std::string& base, const std::string& home,
                      const std::string& homeFallback) {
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

SettingsPlace ProbeSettingsPlace(const std::string& appDirectory) {
    SettingsPlace place;
    place.AppDirectory = appDirectory;
    std::error_code error;
    place.AppDirectoryHoldsFile = std::filesystem::exists(appDirectory + kSettingsFileName, error);
    place.AppDirectoryWritable = !appDirectory.empty() && ::access(appDirectory.c_str(), W_OK) == 0;
    place.XdgConfigHome = EnvironmentValue("XDG_CONFIG_HOME");
    place.Home = EnvironmentValue("HOME");
    place.XdgDataHome = EnvironmentValue("XDG_DATA_HOME");
    return place;
}

}  // namespace korvalin
