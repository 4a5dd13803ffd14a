// The bench follows an edit of its file: plugs and unplugs by the plugged key, devices new to the
// file and devices gone from it, other keys kept for each device's next plug.
#include <algorithm>
#include <set>

#include "sim/sim_bench.h"

namespace korvalin {

bool SimBench::Update(const std::vector<SimDeviceConfig>& devices, std::string* error) {
    // Devices new to the bench are made (their flash files read) before anything changes, so that
    // a flash file that cannot be loaded leaves the bench as it was.
    std::set<std::string> known;
    {
        std::lock_guard lock(mutex_);
        for (const auto& slot : slots_) {
            known.insert(slot->Device.Config().Serial);
        }
    }
    std::vector<std::unique_ptr<Slot>> added;
    for (const auto& config : devices) {
        if (known.count(config.Serial) == 0) {
            auto slot = MakeSlot(config, error);
            if (!slot) {
                return false;
            }
            added.push_back(std::move(slot));
        }
    }

    int changes = 0;
    {
        std::lock_guard lock(mutex_);
        std::set<std::string> named;
        for (auto& slot : added) {
            if (FindSlot(slot->Device.Config().Serial) == nullptr) {
                changes += slot->Attached ? 1 : 0;
                slots_.push_back(std::move(slot));
            }
        }
        for (const auto& config : devices) {
            named.insert(config.Serial);
            Slot* slot = FindSlot(config.Serial);
            slot->InFile = true;
            changes += Follow(*slot, config) ? 1 : 0;
        }
        // Gone from the file: unplugged. A section that comes back is plugged as its key says.
        for (const auto& slot : slots_) {
            if (!slot->InFile || named.count(slot->Device.Config().Serial) != 0) {
                continue;
            }
            slot->InFile = false;
            slot->FilePlugged = false;
            if (slot->Attached) {
                Disconnect(*slot);
                ++changes;
            }
        }
    }
    for (int i = 0; i < changes; ++i) {
        NotifyChange();
    }
    return true;
}

// Acts on a change of the plugged key only: a device unplugged by a fault stays away until its key
// says no and then yes again, as a real device stays away until it is plugged in again.
bool SimBench::Follow(Slot& slot, const SimDeviceConfig& keys) {
    const bool wasPlugged = slot.FilePlugged;
    slot.FilePlugged = keys.Plugged;
    slot.NextKeys = keys;
    if (keys.Plugged && !wasPlugged && !slot.Attached) {
        PowerUp(slot, true);
        return true;
    }
    if (!keys.Plugged && wasPlugged && slot.Attached) {
        Disconnect(slot);
        return true;
    }
    return false;
}

}  // namespace korvalin
