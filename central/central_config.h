// Where the central history database is: KORVALIN_CENTRAL, else `central =` in the settings
// file's [COMMON] section. The value is a libpq connection string or a service name
// ("service=korvalin"); passwords belong in ~/.pgpass or the service file, never in our files.
#pragma once

#include <optional>
#include <string>

namespace korvalin {

inline constexpr const char* kCentralVariable = "KORVALIN_CENTRAL";
inline constexpr const char* kCentralSection = "COMMON";
inline constexpr const char* kCentralKey = "central";

// The configured connection string, when there is one: envValue (KORVALIN_CENTRAL, nullopt when
// unset) wins over the settings file at settingsPath. Empty values count as unset.
std::optional<std::string> ChooseCentralSetting(const std::optional<std::string>& envValue,
                                                const std::string& settingsPath);

// The rule above on this process's environment and settings file.
std::optional<std::string> CentralSettingFor(const std::string& appDirectory);

// Empty when the string may be used; else the operator's message: a string libpq cannot parse,
// or one that holds a password. The message never repeats the string.
std::string CheckCentralConnection(const std::string& connection);

}  // namespace korvalin
