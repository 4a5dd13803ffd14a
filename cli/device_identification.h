// One device's identification, as the window's search makes it: the boot loader's three answers,
// or the command that starts it.
#pragma once

#include <string>

#include "cli/run_events.h"
#include "image/version.h"
#include "link/transport.h"

namespace korvalin::cli {

struct Identification {
    DeviceIdentity Identity;
    TFirmwareVersion DeviceVersion;
    TFirmwareVersion LoaderVersion;
    // Why the device cannot be written, in the operator's words; empty when it can (the window
    // enables its write button then: a firmware version and a serial number were read).
    std::string Problem;
};

// Selects the device on link, runs QueryDeviceInfo and describes the outcome. The link is closed
// again on return. Runs on any thread; link is used by it alone meanwhile.
Identification IdentifyDevice(DeviceLink& link, const ListedDevice& device);

}  // namespace korvalin::cli
