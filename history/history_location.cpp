// The history file's location rule and its probe of the environment.
#include "history/history_location.h"

#include <cstdlib>

namespace korvalin {

std::string ChooseHistoryPath(const SettingsPlace& place, const std::string& override) {
    if (!override.empty()) {
        return override;
    }
    if (IsPortablePlace(place)) {
        return place.AppDirectory + kHistoryFileName;
    }
    // The parts are joined without a separator, so the folder, like AppDirectory, has to end in a
    // slash.
    const std::string folder = XdgFolder(place.XdgDataHome, place.Home, ".local/share/");
    if (!folder.empty()) {
        return folder + "korvalin/" + kHistoryFileName;
    }
    return place.AppDirectory + kHistoryFileName;
}

std::string HistoryPathFor(const std::string& appDirectory) {
    const char* override = std::getenv(kHistoryPathVariable);
    // A std::string must not be built from a null pointer. An unset variable therefore becomes an
    // empty string, which ChooseHistoryPath treats as no override, just like a variable set to
    // nothing.
    return ChooseHistoryPath(ProbeSettingsPlace(appDirectory),
                             override == nullptr ? std::string() : std::string(override));
}

}  // namespace korvalin
