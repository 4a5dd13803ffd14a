// The real clock: steady_clock milliseconds truncated to 32 bits.
#include "link/clock.h"

#include <chrono>
#include <thread>

namespace korvalin {

uint32_t SteadyClock::TickMs() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

void SteadyClock::SleepMs(uint32_t ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

IClock& RealClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace korvalin
