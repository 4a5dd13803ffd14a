// What a station run works on and how: identify or write, which devices, and for how long.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "station/device_constants.h"

namespace korvalin {

enum class StationAction { Identify, Write };

struct StationOptions {
    StationAction Action = StationAction::Identify;
    std::optional<std::string> Serial;  // one device (the number the window shows or the listed
                                        // text); unset with All
    bool All = false;                   // every matching device
    bool Wait = false;                  // go on until interrupted, following plugs and unplugs
    bool Armed = true;         // with Wait: each device present or plugged in later gets its turn
    bool CheckVersion = true;  // false: the version rule is not applied
    std::string Source;        // the history's source column: which front end runs the station
    // After a device change the search waits this long for the burst of changes to end.
    std::chrono::milliseconds SettleTime = kSettleTime;
};

}  // namespace korvalin
