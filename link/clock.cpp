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
    // The kernel wakes a sleeper tens of microseconds late, which adds up over the thousands of
    // 1 ms pauses between a job's chunks. Sleep to just before the deadline and yield away the
    // rest, so a pause lasts what it says and costs next to no processor time.
    using namespace std::chrono;
    constexpr auto kWakeMargin = microseconds(60);
    const auto deadline = steady_clock::now() + milliseconds(ms);
    std::this_thread::sleep_until(deadline - kWakeMargin);
    while (steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
}

IClock& RealClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace korvalin
