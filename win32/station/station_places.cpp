// The station file's place and the station's name on Windows.
#include "win32/station/station_places.h"

#include <shlobj.h>
#include <windows.h>

#include <cstdlib>
#include <exception>
#include <filesystem>

#include "win32/wide_text.h"

namespace korvalin::win32 {
namespace {

// The same variable names the station for korvalin-cli and the history on other systems.
constexpr const char* kStationNameVariable = "KORVALIN_STATION";

}  // namespace

std::string ChooseStationFileOnWindows(const StationFilePlace& place, const std::string& appData) {
    if (!place.Override.empty()) {
        return place.Override;
    }
    if (place.AppDirectoryHoldsFile || appData.empty()) {
        return place.AppDirectory + kStationFileName;
    }
    const bool separated = appData.back() == '\\' || appData.back() == '/';
    return appData + (separated ? "" : "\\") + "Korvalin\\" + kStationFileName;
}

std::string RoamingAppData() {
    PWSTR folder = nullptr;
    std::string path;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder))) {
        try {
            path = std::filesystem::path(folder).string();
        } catch (const std::exception&) {
            path.clear();  // a name the 8-bit encoding cannot hold
        }
    }
    ::CoTaskMemFree(folder);
    return path;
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
