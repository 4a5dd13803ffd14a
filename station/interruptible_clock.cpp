// Pauses that end early once the run is ending.
#include "station/interruptible_clock.h"

#include <chrono>

namespace korvalin {

namespace {

// Pauses shorter than this pace the device and are kept exact; none of them is worth cutting.
constexpr uint32_t kInterruptibleFromMs = 20;

}  // namespace

void InterruptibleClock::SleepMs(uint32_t ms) {
    if (ms < kInterruptibleFromMs) {
        inner_.SleepMs(ms);
        return;
    }
    std::unique_lock lock(mutex_);
    interrupted_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return interrupt_; });
}

void InterruptibleClock::Interrupt() {
    {
        const std::lock_guard lock(mutex_);
        interrupt_ = true;
    }
    interrupted_.notify_all();
}

}  // namespace korvalin
