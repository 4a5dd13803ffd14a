// Where a worker queues a call for the thread that owns a piece of work, without waiting.
#pragma once

#include <functional>

namespace korvalin {

// The owner's event loop supplies it (a queued call in Qt, the station's own queue); the core
// never sees the event loop itself.
class IPostQueue {
  public:
    virtual ~IPostQueue() = default;
    // Queues call to run on the owner and returns at once (a job's completion event).
    virtual void Post(std::function<void()> call) = 0;
};

}  // namespace korvalin
