// The station's thread.
#include "station_app/station_runner.h"

#include <utility>

#include "link/clock.h"

namespace korvalin {

// Destroying a std::thread that is still joinable terminates the program, so Join interrupts the
// run and waits for it first.
StationRunner::~StationRunner() {
    Join();
}

template <typename Call>
void StationRunner::WithStation(Call call) {
    // The lock is held for the whole call: the run clears station_ under the same mutex before its
    // Station is destroyed, so call never meets a dead one. With no station the command is
    // dropped.
    const std::lock_guard lock(mutex_);
    if (station_ != nullptr) {
        call(*station_);
    }
}

void StationRunner::Start(StationRunSetup setup, std::function<void()> onEnd) {
    Join();
    interruptsAsked_ = 0;
    running_ = true;
    thread_ = std::thread([this, setup = std::move(setup), onEnd = std::move(onEnd)] {
        {
            // Made on this thread: it becomes the station's thread.
            Station station(StationSetup{*setup.Backend, *setup.Events, setup.Options,
                                         setup.Image.get(), RealClock(), setup.Record});
            {
                const std::lock_guard lock(mutex_);
                station_ = &station;
                // Interrupts that came before the station existed are replayed: two early ones
                // make two calls.
                for (int i = 0; i < interruptsAsked_; ++i) {
                    station.Interrupt();
                }
            }
            station.Run();
            const std::lock_guard lock(mutex_);
            station_ = nullptr;
        }
        running_ = false;
        // onEnd runs on this still joinable thread, so it must not call Start or destroy the
        // runner: Join would then wait for itself.
        if (onEnd) {
            onEnd();
        }
    });
}

void StationRunner::Stop(const std::string& serial) {
    WithStation([&](Station& station) { station.Stop(serial); });
}

void StationRunner::WriteAttached(const std::vector<std::string>& serials) {
    WithStation([&](Station& station) { station.WriteAttached(serials); });
}

void StationRunner::Arm(bool armed) {
    WithStation([&](Station& station) { station.Arm(armed); });
}

void StationRunner::Interrupt() {
    const std::lock_guard lock(mutex_);
    if (station_ != nullptr) {
        station_->Interrupt();
    } else if (running_) {
        ++interruptsAsked_;
    }
}

void StationRunner::Join() {
    if (!thread_.joinable()) {
        return;
    }
    Interrupt();
    thread_.join();
}

}  // namespace korvalin
