// An owner's queue for tests that runs every posted call at once on the caller's thread, and the
// bound on waiting for a job whose completion the test thread works off (HandOverQueue).
#pragma once

#include <chrono>
#include <functional>

#include "flash/post_queue.h"

namespace korvalin::test {

// For Execute run directly on the test thread.
class InlineMainThread final : public IPostQueue {
  public:
    void Post(std::function<void()> call) override { call(); }
};

// How long HandOverQueue::RunUntil waits for the next hand-over of a job before the test gives up:
// far above any job's pause, so a hung job fails the test instead of hanging it.
inline constexpr std::chrono::seconds kHangGuard{60};

}  // namespace korvalin::test
