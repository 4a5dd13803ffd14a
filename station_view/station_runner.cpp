// The station's thread.
#include "station_view/station_runner.h"

#include <utility>

#include "link/clock.h"

namespace korvalin {

// One thread owns the Station as a local, and station_ points to it only while calls may reach it.
// Commands go straight to the station when it exists, wait in a queue while the run starts, and
// are dropped when none runs. The mutex guards pointer, queue and interrupt count.
StationRunner::~StationRunner() {
    Join();
}

// A call made while the run is starting waits for its station: a click right after an image was
// chosen is not lost.
void StationRunner::WithStation(std::function<void(Station&)> call) {
    // Held through the call, so the station cannot be destroyed under it; a call that came back
    // into this runner would deadlock.
    const std::lock_guard lock(mutex_);
    if (station_ != nullptr) {
        call(*station_);
    } else if (running_) {
        waiting_.push_back(std::move(call));
    }
}

void StationRunner::Start(StationRunSetup setup, std::function<void()> onEnd) {
    // Assigning to a std::thread that is still joinable would end the program.
    Join();
    interruptsAsked_ = 0;
    waiting_.clear();
    running_ = true;
    thread_ = std::thread([this, setup = std::move(setup), onEnd = std::move(onEnd)] {
        {
            // Made on this thread: it becomes the station's thread.
            Station station(StationSetup{*setup.Backend, setup.Events, setup.Options, setup.Image,
                                         RealClock(), setup.Record});
            {
                // Publishing the pointer and emptying the queue under one lock keeps later calls
                // from overtaking the waiting ones.
                const std::lock_guard lock(mutex_);
                station_ = &station;
                for (const auto& call : waiting_) {
                    call(station);
                }
                waiting_.clear();
                // Replayed one for one: two requests give two Interrupt calls.
                for (int i = 0; i < interruptsAsked_; ++i) {
                    station.Interrupt();
                }
            }
            station.Run();
            // Declared after station, so it is released before the station is destroyed.
            const std::lock_guard lock(mutex_);
            station_ = nullptr;
        }
        running_ = false;
        if (onEnd) {
            onEnd();
        }
    });
}

void StationRunner::Stop(const std::string& serial) {
    WithStation([serial](Station& station) { station.Stop(serial); });
}

void StationRunner::WriteAttached(const std::vector<std::string>& serials) {
    WithStation([serials](Station& station) { station.WriteAttached(serials); });
}

void StationRunner::Arm(bool armed) {
    WithStation([armed](Station& station) { station.Arm(armed); });
}

void StationRunner::ChangeImage(std::shared_ptr<const CurrentImage> image) {
    WithStation([image = std::move(image)](Station& station) { station.ChangeImage(image); });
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
    // Waits for onEnd too, so onEnd must not call Join.
    thread_.join();
}

}  // namespace korvalin
