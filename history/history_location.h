// Where the job history file lives: KORVALIN_HISTORY when set, else beside the executable when the
// settings file goes there too (a portable copy), else in the user's XDG data folder.
#pragma once

#include <string>

#include "files/settings_location.h"

namespace korvalin {

inline constexpr const char* kHistoryFileName = "korvalin-history.sqlite";
inline constexpr const char* kHistoryPathVariable = "KORVALIN_HISTORY";

// override is KORVALIN_HISTORY's value (empty when unset). Without it: the executable's folder
// for a portable copy; else $XDG_DATA_HOME/korvalin/ (absolute values only), else
// ~/.local/share/korvalin/; the executable's folder again when neither variable helps.
std::string ChooseHistoryPath(const SettingsPlace& place, const std::string& override);

// The rule above on this process's executable folder and environment.
std::string HistoryPathFor(const std::string& appDirectory);

}  // namespace korvalin
