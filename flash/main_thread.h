// Hand-over to the main thread: run a call there and wait for it, or queue a call there.
#pragma once

#include <functional>

namespace korvalin {

// The window's event loop supplies it (a blocking queued call in Qt); tests supply a loop of
// their own. The core never sees the event loop itself.
class IMainThread {
  public:
    virtual ~IMainThread() = default;
    // Runs call on the main thread and returns once it has run. An exception that call throws is
    // thrown again here, on the calling thread.
    virtual void Synchronize(const std::function<void()>& call) = 0;
    // Queues call to run on the main thread and returns at once (the job's completion event).
    virtual void Post(std::function<void()> call) = 0;
};

}  // namespace korvalin
