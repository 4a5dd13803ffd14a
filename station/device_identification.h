// One device's identification, as the window's search makes it: the boot loader's three answers,
// or the command that starts it.
#pragma once

#include <functional>
#include <stop_token>

#include "link/transport.h"
#include "station/attached_device.h"
#include "station/device_identity.h"

namespace korvalin {

// One log line of the identification, told as it is said.
using IdentificationLog = std::function<void(const OperatorMessage&)>;

// Selects the device on link, asks it what it runs and describes the outcome; its log lines go to
// log as they are said, when given, except those said after its message (see LogAfterMessage). The
// link is closed again on return. Runs on any thread; link is used by it alone meanwhile. A stop
// request ends it between two exchanges.
DeviceIdentity IdentifyDevice(DeviceLink& link, const AttachedDevice& device,
                              const IdentificationLog& log = {}, std::stop_token stop = {});

}  // namespace korvalin
