// One device's identification, as the window's search makes it: the boot loader's three answers,
// or the command that starts it.
#pragma once

#include "link/transport.h"
#include "station/device_identity.h"
#include "station/station_events.h"

namespace korvalin {

// Selects the device on link, asks it what it runs and describes the outcome. The link is closed
// again on return. Runs on any thread; link is used by it alone meanwhile.
DeviceIdentity IdentifyDevice(DeviceLink& link, const AttachedDevice& device);

}  // namespace korvalin
