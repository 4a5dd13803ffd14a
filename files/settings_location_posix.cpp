// The settings file's place on POSIX systems: the user's configuration folder by the XDG rule.
#include <unistd.h>

#include "files/settings_location.h"

namespace korvalin {

std::string SettingsFilePath(const std::string& appDirectory) {
    return ChooseSettingsPath(ProbeSettingsPlace(appDirectory));
}

bool FolderTakesNewFiles(const std::string& folder) {
    return ::access(folder.c_str(), W_OK) == 0;
}

std::string RoamingAppDataFolder() {
    return {};
}

}  // namespace korvalin
