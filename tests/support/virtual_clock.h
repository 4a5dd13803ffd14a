// A clock for tests: time passes only when someone sleeps on it or advances it, so long time-outs
// run at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "link/clock.h"

namespace korvalin {

// Thread-safe: any number of threads may read, sleep on and advance it at once.
class VirtualClock final : public IClock {
  public:
    explicit VirtualClock(uint32_t startMs = 0) : nowMs_(startMs) {}

    uint32_t TickMs() override { return nowMs_.load(); }
    // Advances the time by ms at once (wrapping at 2^32) and yields, so that other threads waiting
    // on this clock get to run.
    void SleepMs(uint32_t ms) override;

    // Moves the time on without counting a pause.
    void Advance(uint32_t ms) { nowMs_.fetch_add(ms); }
    void Set(uint32_t ms) { nowMs_.store(ms); }

    // The pauses taken so far: how many SleepMs calls with a non-zero length, and their total.
    uint32_t Pauses() const { return pauses_.load(); }
    uint64_t PausedMs() const { return pausedMs_.load(); }

  private:
    std::atomic<uint32_t> nowMs_;
    std::atomic<uint32_t> pauses_{0};
    std::atomic<uint64_t> pausedMs_{0};
};

}  // namespace korvalin
