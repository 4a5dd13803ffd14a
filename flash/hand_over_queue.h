// The one hand-over to an owning thread (the window's, the station's, a benchmark's): other
// threads queue calls and go on, the owner runs them in order. Free of any event loop: the owner
// is woken through a callback, or waits in RunUntil.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "flash/post_queue.h"

namespace korvalin {

// The owner is the thread that runs Drain or RunUntil.
class HandOverQueue final : public IPostQueue {
  public:
    using Duration = std::chrono::steady_clock::duration;

    // wake is called after each call is queued, on the queuing thread with the queue's lock held
    // (so it must not call back into the queue); never after Close has returned. The owner answers
    // it by calling Drain on its own thread. Without wake the owner works off calls in RunUntil.
    explicit HandOverQueue(std::function<void()> wake = {});

    // Queues call for the owner and returns at once; dropped once the queue is closed.
    void Post(std::function<void()> call) override;

    // Owner: runs the calls queued so far, in order.
    void Drain();
    // Owner: runs queued calls, waiting for more, until done() holds after one of them; false
    // when patience ran out with nothing to run (a hung job), so a caller can give up.
    bool RunUntil(const std::function<bool()>& done, Duration patience = Duration::max());
    // Any thread but the owner: returns once the owner has taken every call queued so far.
    void WaitUntilTaken();

    // Owner: drops what is queued, and every call queued later.
    void Close();

  private:
    std::function<void()> Take();

    std::function<void()> wake_;
    std::mutex mutex_;
    std::condition_variable queued_;  // a call was queued, or the queue was closed
    std::condition_variable taken_;   // the queue ran empty
    std::deque<std::function<void()>> queue_;
    bool closed_ = false;
};

}  // namespace korvalin
