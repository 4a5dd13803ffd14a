// The real clock with pauses that a stop request cuts short, so that nothing waits out a retry
// pause once the run is ending.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "link/clock.h"

namespace korvalin {

class InterruptibleClock final : public IClock {
  public:
    explicit InterruptibleClock(IClock& inner) : inner_(inner) {}

    uint32_t TickMs() override { return inner_.TickMs(); }
    // Short pauses (the pacing of a job) run on the inner clock unchanged; longer ones (retry
    // pauses) end early once Interrupt has been called, and later ones do not pause at all.
    void SleepMs(uint32_t ms) override;
    // Any thread.
    void Interrupt();

  private:
    IClock& inner_;
    std::mutex mutex_;
    std::condition_variable interrupted_;
    bool interrupt_ = false;
};

}  // namespace korvalin
