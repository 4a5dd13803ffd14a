// The station file's place and the station's name on Windows.
#include "win32/station/station_places.h"

#include <windows.h>

#include <cstdlib>

#include "station_view/station_file.h"
#include "win32/wide_text.h"

namespace korvalin::win32 {
namespace {

// The same variable names the station for korvalin-cli and the history on other systems.
constexpr const char* kStationNameVariable = "KORVALIN_STATION";

}  // namespace

std::string ChooseStationFileOnWindows(const std::string& named, const SettingsPlace& place,
                                       const std::string& appData) {
    return named.empty() ? ChooseWindowsFilePath(place, appData, kStationFileName) : named;
}

std::string StationNameOnWindows() {
    const char* named = std::getenv(kStationNameVariable);
    if (named != nullptr && *named != '\0') {
        return named;
    }
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return ::GetComputerNameW(computer, &size) ? Utf8(std::wstring_view(computer, size))
                                               : std::string();
}

}  // namespace korvalin::win32
