// The bench's roster: devices added, loaded, plugged and unplugged, their flash read and saved to
// their files, and the device-change listener told. Following the bench file's edits is in
// sim_bench_update.cpp.
#include <algorithm>

#include "sim/flash_file.h"
#include "sim/sim_bench.h"

namespace korvalin {
namespace {

// Keeps the bench's slots in one list under one mutex. A new slot is built without the lock, its
// flash file already read, and only then joins the list, so a file that fails to load changes
// nothing. Plugging and unplugging act on a slot under the lock, and the listener is told after
// its release. An unplugged slot stays on the list, ready to be plugged again.
void SetError(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
}

}  // namespace

std::unique_ptr<SimBench::Slot> SimBench::MakeSlot(const SimDeviceConfig& config,
                                                   std::string* error) const {
    auto slot = std::make_unique<Slot>(config);
    if (!config.FlashPath.empty() && FlashFileExists(config.FlashPath)) {
        // Starts out erased, so a file shorter than the flash leaves erased bytes after its
        // content.
        std::vector<uint8_t> flash(kFlashSize, kErasedByte);
        if (auto failure = LoadFlashFile(config.FlashPath, flash); !failure.empty()) {
            SetError(error, failure);
            return nullptr;
        }
        slot->Device.LoadFlash(flash);
    }
    // Taken after the load, so that a device nobody has written to does not count as changed when
    // SaveFlash runs.
    slot->SavedFlash = FlashAsSaved(config.FlashPath, slot->Device.Flash());
    return slot;
}

bool SimBench::Load(const std::vector<SimDeviceConfig>& devices, std::string* error) {
    std::vector<std::unique_ptr<Slot>> slots;
    for (const auto& config : devices) {
        const bool taken = std::any_of(slots.begin(), slots.end(), [&](const auto& slot) {
            return slot->Device.Config().Serial == config.Serial;
        });
        if (taken) {
            SetError(error, "serial '" + config.Serial + "' is used twice");
            return false;
        }
        auto slot = MakeSlot(config, error);
        if (!slot) {
            return false;
        }
        slots.push_back(std::move(slot));
    }
    {
        std::lock_guard lock(mutex_);
        // Links point at slots that the move below destroys, so the owner is cleared first. The
        // handles stay in the map, marked gone.
        for (auto& [handle, link] : links_) {
            link.Gone = true;
            link.Owner = nullptr;
        }
        slots_ = std::move(slots);
        changed_.notify_all();
    }
    // Outside the block because NotifyChange locks the same mutex, which is not recursive.
    NotifyChange();
    return true;
}

bool SimBench::AddDevice(const SimDeviceConfig& config, std::string* error) {
    auto slot = MakeSlot(config, error);
    if (!slot) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        // Tested under the lock that also covers the push; a test before MakeSlot could be
        // overtaken by another thread adding the same serial.
        if (FindSlot(config.Serial) != nullptr) {
            SetError(error, "serial '" + config.Serial + "' is already on the bench");
            return false;
        }
        slots_.push_back(std::move(slot));
    }
    NotifyChange();
    return true;
}

bool SimBench::Unplug(const std::string& serial) {
    {
        std::lock_guard lock(mutex_);
        Slot* slot = FindSlot(serial);
        if (slot == nullptr || !slot->Attached) {
            return false;
        }
        Disconnect(*slot);
    }
    NotifyChange();
    return true;
}

bool SimBench::Plug(const std::string& serial) {
    {
        std::lock_guard lock(mutex_);
        Slot* slot = FindSlot(serial);
        if (slot == nullptr || slot->Attached) {
            return false;
        }
        // False keeps the mode the device had, unless it was told to start its boot loader.
        PowerUp(*slot, false);
    }
    NotifyChange();
    return true;
}

void SimBench::PowerUp(Slot& slot, bool asConfigured) {
    // New keys go in before the power-up, because PowerUpAsConfigured takes the mode from them.
    if (slot.NextKeys) {
        slot.Device.Reconfigure(std::move(*slot.NextKeys));
        slot.NextKeys.reset();
    }
    slot.Attached = true;
    if (asConfigured) {
        slot.Device.PowerUpAsConfigured();
    } else {
        slot.Device.PowerUp();
    }
}

void SimBench::SetLatencyTimerOnOpen(std::optional<uint8_t> ms) {
    std::lock_guard lock(mutex_);
    latencyTimerOnOpenMs_ = ms;
}

void SimBench::SetDeviceChangeListener(std::function<void()> onDeviceChange) {
    std::lock_guard lock(mutex_);
    onDeviceChange_ = std::move(onDeviceChange);
}

bool SimBench::Inspect(const std::string& serial,
                       const std::function<void(const SimDevice&)>& inspect) {
    std::lock_guard lock(mutex_);
    const Slot* slot = FindSlot(serial);
    if (slot == nullptr) {
        return false;
    }
    // Runs with the mutex held, so inspect must not call back into the bench.
    inspect(slot->Device);
    return true;
}

std::vector<uint8_t> SimBench::ReadFlash(const std::string& serial) {
    std::vector<uint8_t> copy;
    Inspect(serial, [&](const SimDevice& device) {
        copy.assign(device.Flash().begin(), device.Flash().end());
    });
    return copy;
}

// Stops at the first failure: devices earlier on the list are already saved, later ones are not
// tried.
bool SimBench::SaveFlash(std::string* error) {
    std::lock_guard lock(mutex_);
    // Only what this bench changed: a device another process wrote meanwhile keeps its file.
    for (const auto& slot : slots_) {
        std::string failure;
        if (!SaveChangedFlash(*slot, &failure)) {
            SetError(error, failure);
            return false;
        }
    }
    return true;
}

void SimBench::NotifyChange() {
    // Copied under the lock and called after its release, so the listener may itself call the
    // bench without a deadlock.
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        listener = onDeviceChange_;
    }
    if (listener) {
        listener();
    }
}

}  // namespace korvalin
