// The millisecond tick counter and pauses, behind an interface so tests run long time-outs on a
// virtual clock.
#pragma once

#include <cstdint>

namespace korvalin {

class IClock {
  public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start, wrapping at 2^32 like the system tick counter.
    virtual uint32_t TickMs() = 0;
    // Pauses the calling thread; 0 only yields.
    virtual void SleepMs(uint32_t ms) = 0;
};

// std::chrono::steady_clock truncated to 32 bits.
class SteadyClock final : public IClock {
  public:
    uint32_t TickMs() override;
    void SleepMs(uint32_t ms) override;
};

// The process-wide real clock.
IClock& RealClock();

}  // namespace korvalin
