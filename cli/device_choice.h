// Which of the listed devices a command works on: --serial, --all, or the only one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "cli/run_events.h"

namespace korvalin::cli {

// True when given names the listed serial: the listed text itself, or the number the window
// shows for it (given all digits, "123" names "00123").
bool SerialMatches(std::string_view listed, std::string_view given);

struct DeviceChoice {
    std::vector<ListedDevice> Devices;  // empty when refused
    ExitCode Code = ExitCode::Ok;       // NoDevice or Usage when refused
    std::string Message;                // why, when refused
};

// --serial picks the first device it names; --all takes every listed device; otherwise the one
// listed device, and several are refused as a usage error. Nothing to take is NoDevice, except
// with --wait, which takes what is there (the devices named by --serial, if given) and waits.
DeviceChoice ChooseDevices(const std::vector<ListedDevice>& listed, const CliOptions& options);

}  // namespace korvalin::cli
