// The device search under way: its thread, and the result it hands to the window's thread.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "form/main_form_model.h"
#include "station/device_identity.h"
#include "station/discovery.h"

namespace korvalin {

struct MainFormModel::SearchResult {
    FoundDevice Device;
    DeviceIdentity Identity;
    bool WriteDue = false;  // "autowrite" and a device that can be written
};

// The enumeration and the identification run on a thread of their own: a silent device keeps them
// busy for half a minute, and the window goes on repainting and answering signals meanwhile.
struct MainFormModel::SearchRun {
    // Set on the window's thread once the result is shown; the "autowrite" pause waits for it.
    std::mutex ShownLock;
    std::condition_variable_any ShownChanged;
    bool Shown = false;
    std::jthread Thread;  // joined (after a stop request) when the run is destroyed, first

    // A stopped search's result is never shown: the stop request ends the wait.
    void WaitUntilShown(const std::stop_token& stop) {
        std::unique_lock<std::mutex> lock(ShownLock);
        ShownChanged.wait(lock, stop, [this] { return Shown; });
    }
    void SetShown() {
        {
            const std::lock_guard<std::mutex> lock(ShownLock);
            Shown = true;
        }
        ShownChanged.notify_all();
    }
};

}  // namespace korvalin
