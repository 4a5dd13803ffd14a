// Where a job publishes what it has to say: its log lines, its bar and its warning, without
// waiting for anyone to read them.
#pragma once

#include <cstdint>
#include <string>

namespace korvalin {

// Called on the job's thread; an implementation never blocks for long (a short lock at most).
class IJobFeed {
  public:
    virtual ~IJobFeed() = default;
    // One finished line, time prefix included.
    virtual void Line(const std::string& line) = 0;
    // The bar moved: the block counts, the percent the window's bar shows, the sector at work.
    virtual void Progress(uint32_t blocksDone, uint32_t blocksTotal, int32_t percent,
                          int32_t sector) = 0;
    // A warning for the operator (a block of only 0xFF), after the lines published before it.
    // A front end that sounds tones sounds the warning tone (kWarnToneHz, kWarnToneMs) first.
    virtual void Warning(const std::string& text) = 0;
};

// The warning's tone.
inline constexpr uint32_t kWarnToneHz = 500;
inline constexpr uint32_t kWarnToneMs = 50;

}  // namespace korvalin
