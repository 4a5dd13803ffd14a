// What the device-search tests of the window share: the log lines they expect, what the labels
// show, and a window whose start-up search has not run yet.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/boot_loader_replies.h"
#include "tests/app/form_harness.h"

namespace korvalin::test {

inline const std::string kNotFound = "Устройство не найдено";
inline const std::string kFoundDev = "found dev Velmorant";
inline const std::string kNewDevice = "Подключено новое устройство";
inline const char* const kNoValue = "------";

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

inline Display Shown(const TMainForm& form) {
    return {FromQt(form.lblSerial->text()), FromQt(form.lblDevVer->text()),
            FromQt(form.lblLoaderVer->text()), form.btnLoad->isEnabled()};
}

inline const Display kNothingShown{kNoValue, kNoValue, kNoValue, false};

// A started window whose start-up search has not run yet.
inline TMainForm& StartQuiet(FormFixture& fixture, std::vector<std::string> arguments = {}) {
    TMainForm& form = fixture.Start(std::move(arguments));
    form.FindDevTimer->stop();
    return form;
}

// The default answers of the simulated boot loader with one change.
inline DeviceAnswers Answers(const std::function<void(DeviceAnswers&)>& change) {
    DeviceAnswers answers;
    change(answers);
    return answers;
}

}  // namespace korvalin::test
