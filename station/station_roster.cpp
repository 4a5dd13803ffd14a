// The station's roster: which devices are attached, which of them get a turn after a device
// change, on the front end's request or with a new image, and which have gone under their job.
#include <algorithm>

#include "station/device_choice.h"
#include "station/device_constants.h"
#include "station/discovery.h"
#include "station/station_impl.h"
#include "text/render.h"

namespace korvalin {

// Every matching device listed now; the ones not listed before are told as attached, the ones
// gone as detached.
std::vector<AttachedDevice> Station::Impl::ListAttached() {
    const std::vector<AttachedDevice> listed = ListAttachedDevices(setup.Backend.Bridge());
    std::map<std::string, AttachedDevice> now;
    for (const AttachedDevice& device : listed) {
        now.emplace(device.Serial, device);
    }
    for (const auto& [serial, device] : attached) {
        if (now.count(serial) == 0) {
            Tell(DeviceDetached{serial, device.Slot});
        }
    }
    for (const AttachedDevice& device : listed) {
        if (attached.count(device.Serial) == 0) {
            Tell(device);
        }
    }
    attached = std::move(now);
    return listed;
}

void Station::Impl::DeviceChanged() {
    searchArmed = true;
    searchDue = SteadyTime::now() + setup.Options.SettleTime;
}

// As the window's search after a device change: a job whose device has gone is stopped; with
// Wait, each device that was not listed at the previous search gets its turn while armed.
void Station::Impl::Search() {
    CheckPresence();
    const std::map<std::string, AttachedDevice> before = attached;
    const std::vector<AttachedDevice> listed = ListAttached();
    if (!setup.Options.Wait || interrupts > 0 || !armed) {
        return;  // no new device once interrupted or disarmed
    }
    for (const AttachedDevice& device : ChooseDevices(listed, setup.Options).Devices) {
        if (before.count(device.Serial) == 0 && turns.count(device.Serial) == 0) {
            StartTurn(device);
        }
    }
}

// The front end's "write the attached devices": every one without a turn, or only those named.
void Station::Impl::WriteAttached(const std::vector<std::string>& serials) {
    if (interrupts > 0) {
        return;
    }
    std::vector<AttachedDevice> chosen;
    for (const auto& [serial, device] : attached) {
        const bool named =
            serials.empty() || std::find(serials.begin(), serials.end(), serial) != serials.end();
        if (named && Ending(serial)) {
            // Its outcome is told, its turn not yet let go: once it is, the device is taken.
            queue.Post([this, again = serial] { WriteAttached({again}); });
        } else if (named && turns.count(serial) == 0) {
            chosen.push_back(device);
        }
    }
    for (const AttachedDevice& device : chosen) {
        StartTurn(device);
    }
}

// Between the station's steps: the jobs that start from now on write the new image; armed, the
// attached devices without a turn are written with it as a run's start writes them.
void Station::Impl::ChangeImage(std::shared_ptr<const CurrentImage> newImage) {
    image = std::move(newImage);
    if (image != nullptr) {
        setup.Options.Action = StationAction::Write;
    }
    if (setup.Options.Wait && armed && image != nullptr) {
        WriteAttached({});
    }
}

void Station::Impl::CheckPresence() {
    for (auto& [serial, turn] : turns) {
        if (turn->Job != nullptr && !turn->Unplugged &&
            !DevicePresent(turn->Link, kDeviceDescription)) {
            turn->Unplugged = true;
            Tell(DeviceWarning{serial, turn->Device.Slot, OperatorText(TextId::DeviceGone)});
            turn->Job->Terminate();
            turn->Link.CloseDevice();
        }
    }
}

// A job, or its start, usually fails on its unplugged device before the device change has settled
// into a search: the warning the search would give is given here, once.
void Station::Impl::NoteUnplug(Turn& turn) {
    if (turn.Unplugged) {
        return;
    }
    IBridge& bridge = setup.Backend.Bridge();
    for (const FoundDevice& found : ListMatchingDevices(bridge, kDeviceDescription)) {
        if (found.SerialText == turn.Device.Serial) {
            return;
        }
    }
    turn.Unplugged = true;
    Tell(DeviceWarning{turn.Device.Serial, turn.Device.Slot, OperatorText(TextId::DeviceGone)});
}

}  // namespace korvalin
