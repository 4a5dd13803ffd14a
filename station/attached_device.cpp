// The attached devices as the bridge lists them.
#include "station/attached_device.h"

#include "station/device_constants.h"

namespace korvalin {

// Joins each matching device with its slot and location, both looked up by list index, so an index
// from an earlier listing could describe another device.
AttachedDevice AttachedAt(IBridge& bridge, const FoundDevice& found) {
    return {found.SerialText, bridge.ListSlot(found.Index), bridge.ListLocation(found.Index)};
}

std::vector<AttachedDevice> ListAttachedDevices(IBridge& bridge) {
    std::vector<AttachedDevice> listed;
    for (const FoundDevice& found : ListMatchingDevices(bridge, kDeviceDescription)) {
        listed.push_back(AttachedAt(bridge, found));
    }
    return listed;
}

}  // namespace korvalin
