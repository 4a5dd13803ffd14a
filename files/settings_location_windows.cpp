// The settings file's place on Windows: %APPDATA%\Korvalin\ for a copy that cannot keep it beside
// itself. Whether the program's folder takes new files is tried, not read from its attributes:
// a folder's read-only attribute says nothing about who may write in it (Program Files is not
// marked, yet only an administrator writes there).
#include <shlobj.h>
#include <windows.h>

#include <exception>
#include <filesystem>
#include <string>

#include "files/settings_location.h"

namespace korvalin {

std::string SettingsFilePath(const std::string& appDirectory) {
    return ChooseWindowsFilePath(ProbeSettingsPlace(appDirectory), RoamingAppDataFolder(),
                                 kSettingsFileName);
}

bool FolderTakesNewFiles(const std::string& folder) {
    std::wstring probe;
    try {
        const std::wstring name =
            L"korvalin-write-test-" + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
        probe = (std::filesystem::path(folder) / name).wstring();
    } catch (const std::exception&) {
        return false;  // a name the system cannot take
    }
    // Made and gone with its handle: nothing is left behind.
    const HANDLE file =
        ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::CloseHandle(file);
    return true;
}

std::string RoamingAppDataFolder() {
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

}  // namespace korvalin
