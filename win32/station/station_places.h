// Where the station window's files and name come from on Windows: the station file named on the
// command line or by KORVALIN_STATION_FILE, else korvalin-station.ini beside the program when its
// folder holds one or is writable, else in %APPDATA%\Korvalin\ (the settings file's rule); the
// station's name from KORVALIN_STATION, else the computer's name.
#pragma once

#include <string>

#include "files/settings_location.h"

namespace korvalin::win32 {

// named is the file named (empty: none); place is probed for the station file; appData is the
// user's roaming application data folder, empty when the system names none.
std::string ChooseStationFileOnWindows(const std::string& named, const SettingsPlace& place,
                                       const std::string& appData);

std::string StationNameOnWindows();

}  // namespace korvalin::win32
