// Which of the listed devices a command works on: --serial, --all, or the only one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "cli/run_events.h"
#include "station/device_choice.h"
#include "station/station.h"

namespace korvalin::cli {

using korvalin::SerialMatches;

// The station's options for identify and write.
StationOptions StationOptionsOf(const CliOptions& options);

// The exit code of a refused choice: several devices is a usage error, none is NoDevice.
ExitCode ChoiceExitCode(bool severalDevices);

struct DeviceChoice {
    std::vector<AttachedDevice> Devices;  // empty when refused
    ExitCode Code = ExitCode::Ok;         // NoDevice or Usage when refused
    std::string Message;                  // why, when refused
};

// --serial picks the first device it names; --all takes every listed device; otherwise the one
// listed device, and several are refused as a usage error. Nothing to take is NoDevice, except
// with --wait, which takes what is there (the devices named by --serial, if given) and waits.
DeviceChoice ChooseDevices(const std::vector<AttachedDevice>& listed, const CliOptions& options);

}  // namespace korvalin::cli
