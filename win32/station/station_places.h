// Where the station window's files and name come from on Windows: the station file named on the
// command line or by KORVALIN_STATION_FILE, else korvalin-station.ini beside the program when it
// is there, else in %APPDATA%\Korvalin\; the station's name from KORVALIN_STATION, else the
// computer's name.
#pragma once

#include <string>

#include "station_view/station_file.h"

namespace korvalin::win32 {

// appData is the user's roaming application data folder; empty when the system names none.
std::string ChooseStationFileOnWindows(const StationFilePlace& place, const std::string& appData);

// The roaming application data folder (%APPDATA%), in the program's 8-bit encoding as every path.
std::string RoamingAppData();

std::string StationNameOnWindows();

}  // namespace korvalin::win32
