// The virtual clock's pause: time jumps forward instead of passing.
#include "tests/support/virtual_clock.h"

#include <thread>

namespace korvalin {

void VirtualClock::SleepMs(uint32_t ms) {
    if (ms != 0) {
        nowMs_.fetch_add(ms);
        pauses_.fetch_add(1);
        pausedMs_.fetch_add(ms);
    }
    std::this_thread::yield();
}

}  // namespace korvalin
