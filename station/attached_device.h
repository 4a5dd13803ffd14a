// A matching bridge device as the bridge lists it, built in one place for every front end.
#pragma once

#include <string>
#include <vector>

#include "link/bridge.h"
#include "station/discovery.h"

namespace korvalin {

struct AttachedDevice {
    std::string Serial;    // the listed text
    std::string Slot;      // where it is attached, stable across re-plugs into the same port
    std::string Location;  // the system's name for it (the tty node on Linux); may be empty
};

// The device found at its index of the bridge's current list.
AttachedDevice AttachedAt(IBridge& bridge, const FoundDevice& found);

// Every supported device listed now, in the bridge's order.
std::vector<AttachedDevice> ListAttachedDevices(IBridge& bridge);

}  // namespace korvalin
