// Which of the listed devices a station works on: one serial, all, or the only one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "station/attached_device.h"
#include "station/operator_message.h"
#include "station/station_options.h"

namespace korvalin {

// True when given names the listed serial: the listed text itself, or the number the window
// shows for it (given all digits, "123" names "00123").
bool SerialMatches(std::string_view listed, std::string_view given);

// Why no device was taken.
enum class ChoiceRefusal { None, NoDevice, Several };

struct StationChoice {
    std::vector<AttachedDevice> Devices;  // empty when refused
    ChoiceRefusal Refusal = ChoiceRefusal::None;
    OperatorMessage Message;  // why, when refused
};

// A serial picks the first device it names; All takes every listed device; otherwise the one
// listed device, and several are refused. Nothing to take is refused too, except with Wait, which
// takes what is there (the devices the serial names, if given) and waits.
StationChoice ChooseDevices(const std::vector<AttachedDevice>& listed,
                            const StationOptions& options);

}  // namespace korvalin
