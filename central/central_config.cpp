// Reading and checking the central database's connection string.
#include "central/central_config.h"

// Only the 8-bit CSimpleIniA is used, as the window's settings store does.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <memory>

#include "files/regular_file.h"
#include "files/settings_location.h"
#include "text/render.h"

namespace korvalin {
namespace {

struct ConninfoFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

}  // namespace

std::optional<std::string> ChooseCentralSetting(const std::optional<std::string>& envValue,
                                                const std::string& settingsPath) {
    if (envValue.has_value() && !envValue->empty()) {
        return envValue;
    }
    // Read as the window reads it: a regular file of bounded size, never a folder or a FIFO (a
    // folder's size as SimpleIni's own loader sees it would ask for an impossible allocation).
    const FileReadResult file = ReadRegularFile(settingsPath, kMaxSettingsFileBytes);
    if (file.Status != FileReadStatus::Read) {
        return std::nullopt;
    }
    CSimpleIniA ini;  // names without regard to letter case, as the window reads the file
    if (ini.LoadData(file.Bytes.data(), file.Bytes.size()) < 0) {
        return std::nullopt;
    }
    const char* value = ini.GetValue(kCentralSection, kCentralKey, "");
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> CentralSettingFor(const std::string& appDirectory) {
    const char* env = std::getenv(kCentralVariable);
    return ChooseCentralSetting(env == nullptr ? std::nullopt : std::optional<std::string>(env),
                                ChooseSettingsPath(ProbeSettingsPlace(appDirectory)));
}

std::string CheckCentralConnection(const std::string& connection) {
    char* parseError = nullptr;
    const std::unique_ptr<PQconninfoOption, ConninfoFree> options(
        PQconninfoParse(connection.c_str(), &parseError));
    // libpq's parse message may quote the string, password and all: it is not shown.
    PQfreemem(parseError);
    if (options == nullptr) {
        return OperatorText(TextId::CentralBadConnection);
    }
    // libpq keeps the last of a repeated key, so "password=X password=" parses to an empty
    // password with X sent nowhere, yet X is written in the clear all the same. A password key
    // given at all, in any spelling libpq reads (key=value, URI user:secret@ or ?password=), is
    // refused; libpq leaves the value of a key not given at NULL.
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (std::string(option->keyword) == "password" && option->val != nullptr) {
            return OperatorText(TextId::CentralPasswordRefused);
        }
    }
    return {};
}

}  // namespace korvalin
