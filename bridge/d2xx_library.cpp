// Loading the D2XX library and looking up its calls from a table of names.
#include "bridge/d2xx_library.h"

#include <filesystem>
#include <utility>

#include "text/render.h"

namespace korvalin {

#ifdef _WIN32
const char* const kD2xxLibraryName = "FTD2XX.DLL";
#else
const char* const kD2xxLibraryName = "libftd2xx.so";
#endif

namespace {

// Each call's exported name and where its address goes.
template <typename Call>
bool Bind(const SharedLibrary& library, const char* name, Call*& call) {
    // A looked-up function converts back to its real type; the library declares it so.
    call = reinterpret_cast<Call*>(library.Find(name));
    return call != nullptr;
}

// The name of the first call the library lacks, or null when it has them all.
const char* BindAll(const SharedLibrary& library, d2xx::Api& api) {
    const std::pair<const char*, bool> calls[] = {
        {"FT_ListDevices", Bind(library, "FT_ListDevices", api.ListDevices)},
        {"FT_Open", Bind(library, "FT_Open", api.Open)},
        {"FT_SetTimeouts", Bind(library, "FT_SetTimeouts", api.SetTimeouts)},
        {"FT_SetLatencyTimer", Bind(library, "FT_SetLatencyTimer", api.SetLatencyTimer)},
        {"FT_ResetDevice", Bind(library, "FT_ResetDevice", api.ResetDevice)},
        {"FT_Close", Bind(library, "FT_Close", api.Close)},
        {"FT_Purge", Bind(library, "FT_Purge", api.Purge)},
        {"FT_Write", Bind(library, "FT_Write", api.Write)},
        {"FT_GetStatus", Bind(library, "FT_GetStatus", api.GetStatus)},
        {"FT_Read", Bind(library, "FT_Read", api.Read)},
        {"FT_GetDeviceInfo", Bind(library, "FT_GetDeviceInfo", api.GetDeviceInfo)},
        {"FT_SetEventNotification",
         Bind(library, "FT_SetEventNotification", api.SetEventNotification)},
    };
    for (const auto& [name, found] : calls) {
        if (!found) {
            return name;
        }
    }
    return nullptr;
}

// The calls the tool does without when the library lacks them.
void BindOptional(const SharedLibrary& library, d2xx::Api& api) {
    Bind(library, "FT_CreateDeviceInfoList", api.CreateDeviceInfoList);
    Bind(library, "FT_GetDeviceInfoDetail", api.GetDeviceInfoDetail);
}

}  // namespace

std::unique_ptr<D2xxLibrary> D2xxLibrary::Load(const std::string& name, std::string* error) {
    const std::string shown = std::filesystem::path(name).filename().string();
    std::string why;
    std::unique_ptr<SharedLibrary> library = SharedLibrary::Open(name, &why);
    if (!library) {
        *error = OperatorText(TextId::BridgeLibraryNotLoaded, {shown, why});
        return nullptr;
    }
    d2xx::Api api;
    if (const char* missing = BindAll(*library, api); missing != nullptr) {
        *error = OperatorText(TextId::BridgeLibraryCallMissing, {shown, missing});
        return nullptr;
    }
    BindOptional(*library, api);
    return std::unique_ptr<D2xxLibrary>(new D2xxLibrary(std::move(library), api));
}

}  // namespace korvalin
