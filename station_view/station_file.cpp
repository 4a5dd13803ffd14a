// Reading the station file over SimpleIni, with the checks SimpleIni leaves out: lines it would
// skip silently, keys given twice, names it does not know; and the comments after a value, which
// SimpleIni would keep in it.
#include "station_view/station_file.h"

// Only the 8-bit CSimpleIniA is used, as the window's settings store does.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>

#include "files/regular_file.h"
#include "files/settings_location.h"
#include "text/render.h"

namespace korvalin {
namespace {

constexpr const char* kStationSection = "station";
constexpr const char* kSlotsSection = "slots";
constexpr std::array<std::string_view, 4> kStationKeys = {"name", "operator", "lot", "central"};
// A UTF-8 signature at the start of the file is not part of its first line.
constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";

std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The number of the first line that is neither blank, a comment, a [section] nor key = value;
// 0 when every line is one of them.
size_t FirstBadLine(std::string_view text) {
    if (text.starts_with(kUtf8Signature)) {
        text.remove_prefix(kUtf8Signature.size());
    }
    std::istringstream lines{std::string(text)};
    std::string line;
    for (size_t number = 1; std::getline(lines, line); ++number) {
        const std::string trimmed = Trimmed(line);
        const bool blank = trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#';
        const bool section = trimmed.size() > 2 && trimmed.front() == '[' && trimmed.back() == ']';
        const size_t equals = trimmed.find('=');
        const bool entry = equals != std::string::npos && equals > 0;
        if (!blank && !section && !entry) {
            return number;
        }
    }
    return 0;
}

// A value without the comment after it: a ';' that begins the value or follows a space or a tab
// starts a comment to the end of the line ("Bench 3   ; the title" is "Bench 3"). A ';' inside a
// word stays ("a;b").
std::string WithoutComment(std::string_view value) {
    for (size_t at = 0; at < value.size(); ++at) {
        if (value[at] == ';' && (at == 0 || value[at - 1] == ' ' || value[at - 1] == '\t')) {
            return Trimmed(value.substr(0, at));
        }
    }
    return std::string(value);
}

// The value of a key without its comment; empty when the key is absent.
std::string ValueOf(const CSimpleIniA& ini, const char* section, const char* key) {
    return WithoutComment(ini.GetValue(section, key, ""));
}

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

StationFileResult Refused(std::string message) {
    return StationFileResult{std::nullopt, std::move(message)};
}

// The keys of a section in the file's order.
CSimpleIniA::TNamesDepend KeysOf(const CSimpleIniA& ini, const char* section) {
    CSimpleIniA::TNamesDepend keys;
    ini.GetAllKeys(section, keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    return keys;
}

// An error message for the first key given twice in the section; empty when none is.
std::string DuplicateKey(const CSimpleIniA& ini, const char* section, const std::string& path) {
    for (const CSimpleIniA::Entry& key : KeysOf(ini, section)) {
        CSimpleIniA::TNamesDepend values;
        ini.GetAllValues(section, key.pItem, values);
        if (values.size() > 1) {
            return OperatorText(TextId::StationFileDuplicateKey, {path, key.pItem, section});
        }
    }
    return {};
}

std::string CheckSections(const CSimpleIniA& ini, const std::string& path) {
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const CSimpleIniA::Entry& section : sections) {
        const std::string_view name = section.pItem;
        if (!SameName(name, kStationSection) && !SameName(name, kSlotsSection)) {
            return OperatorText(TextId::StationFileUnknownSection, {path, std::string(name)});
        }
    }
    for (const CSimpleIniA::Entry& key : KeysOf(ini, kStationSection)) {
        const bool known =
            std::any_of(kStationKeys.begin(), kStationKeys.end(),
                        [&](std::string_view name) { return SameName(name, key.pItem); });
        if (!known) {
            return OperatorText(TextId::StationFileUnknownKey, {path, key.pItem, kStationSection});
        }
    }
    for (const char* section : {kStationSection, kSlotsSection}) {
        if (std::string duplicate = DuplicateKey(ini, section, path); !duplicate.empty()) {
            return duplicate;
        }
    }
    return {};
}

StationFileResult ReadSlots(const CSimpleIniA& ini, const std::string& path, StationConfig config) {
    std::set<std::string> labels;
    for (const CSimpleIniA::Entry& key : KeysOf(ini, kSlotsSection)) {
        const std::string label = ValueOf(ini, kSlotsSection, key.pItem);
        if (label.empty()) {
            return Refused(OperatorText(TextId::StationFileEmptyLabel, {path, key.pItem}));
        }
        if (!labels.insert(label).second) {
            return Refused(OperatorText(TextId::StationFileDuplicateLabel, {path, label}));
        }
        config.Slots.push_back(SlotName{key.pItem, label});
    }
    return StationFileResult{std::move(config), {}};
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::string ChooseStationFilePath(const StationFilePlace& place) {
    if (!place.Override.empty()) {
        return place.Override;
    }
    if (place.AppDirectoryHoldsFile) {
        return place.AppDirectory + kStationFileName;
    }
    const std::string folder = XdgFolder(place.XdgConfigHome, place.Home, ".config/");
    return folder.empty() ? place.AppDirectory + kStationFileName
                          : folder + "korvalin/" + kStationFileName;
}

StationFilePlace ProbeStationFilePlace(const std::string& appDirectory, const std::string& named) {
    StationFilePlace place;
    place.Override = named.empty() ? EnvironmentValue(kStationFileVariable) : named;
    place.AppDirectory = appDirectory;
    std::error_code error;
    place.AppDirectoryHoldsFile = std::filesystem::exists(appDirectory + kStationFileName, error);
    place.XdgConfigHome = EnvironmentValue("XDG_CONFIG_HOME");
    place.Home = EnvironmentValue("HOME");
    return place;
}

StationFileResult ParseStationFile(const std::string& text, const std::string& path,
                                   const std::string& defaultName,
                                   const CentralStringCheck& checkCentral) {
    if (const size_t bad = FirstBadLine(text); bad != 0) {
        return Refused(OperatorText(TextId::StationFileBadLine, {path, std::to_string(bad)}));
    }
    CSimpleIniA ini(true, true, false);  // UTF-8, keys given twice kept to be refused
    ini.SetSpaces(true);
    if (ini.LoadData(text.data(), text.size()) < 0) {
        return Refused(OperatorText(TextId::StationFileUnreadable, {path, "SimpleIni"}));
    }
    if (std::string error = CheckSections(ini, path); !error.empty()) {
        return Refused(std::move(error));
    }
    StationConfig config;
    config.Name = ValueOf(ini, kStationSection, "name");
    if (config.Name.empty()) {
        config.Name = defaultName;
    }
    config.Operator = ValueOf(ini, kStationSection, "operator");
    config.Lot = ValueOf(ini, kStationSection, "lot");
    const std::string central = ValueOf(ini, kStationSection, "central");
    if (!central.empty()) {
        if (std::string problem = checkCentral ? checkCentral(central) : std::string();
            !problem.empty()) {
            return Refused(OperatorText(TextId::StationFileCentral, {path, problem}));
        }
        config.Central = central;
    }
    return ReadSlots(ini, path, std::move(config));
}

StationFileResult LoadStationFile(const std::string& path, bool named,
                                  const std::string& defaultName,
                                  const CentralStringCheck& checkCentral) {
    const FileReadResult file = ReadRegularFile(path, kMaxSettingsFileBytes);
    if (file.Status == FileReadStatus::Missing && !named) {
        StationConfig defaults;
        defaults.Name = defaultName;
        return StationFileResult{std::move(defaults), {}};
    }
    if (file.Status != FileReadStatus::Read) {
        return Refused(OperatorText(TextId::StationFileUnreadable, {path, file.Error}));
    }
    return ParseStationFile(file.Bytes, path, defaultName, checkCentral);
}

}  // namespace korvalin
