// Where a job hands its log lines and its bar without waiting for the main thread.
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
};

}  // namespace korvalin
