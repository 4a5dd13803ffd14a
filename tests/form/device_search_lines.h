// What the one-device window's device-search tests expect, whichever view they drive: the log
// lines of a search and an identification, and what the labels and the write button show.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "form/main_form_state.h"
#include "image/version.h"

namespace korvalin::test {

inline const std::string kNotFound = "Устройство не найдено";
inline const std::string kFoundDev = "found dev Velmorant";
inline const std::string kNewDevice = "Подключено новое устройство";

inline std::vector<std::string> Repeat(const std::vector<std::string>& lines, int times) {
    std::vector<std::string> all;
    for (int i = 0; i < times; ++i) {
        all.insert(all.end(), lines.begin(), lines.end());
    }
    return all;
}

inline std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

inline const std::string kEmptyVersion = FormatVersion(TFirmwareVersion{});
// The map line of a loader that reported the LPC1768's part code.
inline const std::string kMapByPart = "Карта секторов SectorMap30: по коду процессора 0x26013F37";

// The lines after an identification: three, and the map's when the loader answered.
inline std::vector<std::string> Identified(const std::string& serial, const std::string& firmware,
                                           const std::string& loader,
                                           const std::string& map = kMapByPart) {
    std::vector<std::string> lines = {"Серийный номер " + serial, "Версия прошивки " + firmware,
                                      "Версия загрузчика " + loader};
    if (loader != kEmptyVersion) {
        lines.push_back(map);
    }
    return lines;
}

// The device labels and the write button as the state has them.
struct Display {
    std::string Serial;
    std::string DevVer;
    std::string LoaderVer;
    bool LoadEnabled;
    bool operator==(const Display&) const = default;
};

inline void PrintTo(const Display& d, std::ostream* out) {
    *out << d.Serial << " / " << d.DevVer << " / " << d.LoaderVer
         << (d.LoadEnabled ? " / enabled" : " / disabled");
}

inline const Display kNothingShown{kNoValue, kNoValue, kNoValue, false};

}  // namespace korvalin::test
