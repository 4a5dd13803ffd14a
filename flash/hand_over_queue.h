// The one hand-over to an owning thread (the window's, the benchmark's, a command-line writer's):
// other threads queue calls, the owner runs them in order. Free of any event loop: the owner is
// woken through a callback, or waits in RunUntil.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "flash/main_thread.h"

namespace korvalin {

// What a hand-over raises on its caller once the queue is closed: the owner is going away.
class HandOverClosed final : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The owner is the thread that made the queue. A call handed over by the owner itself runs at
// once, as it would in the event loop.
class HandOverQueue final : public IMainThread {
  public:
    using Duration = std::chrono::steady_clock::duration;

    // wake is called after each call is queued, on the queuing thread with the queue's lock held
    // (so it must not call back into the queue); never after Close has returned. The owner answers
    // it by calling Drain on its own thread. Without wake the owner works off calls in RunUntil.
    explicit HandOverQueue(std::function<void()> wake = {});

    // Runs call on the owner and returns once it has run; what it throws is thrown again here.
    // Throws HandOverClosed when the queue is closed before call has run.
    void Synchronize(const std::function<void()>& call) override;
    // Queues call for the owner and returns at once; dropped once the queue is closed.
    void Post(std::function<void()> call) override;

    // Owner: runs the calls queued so far, in order.
    void Drain();
    // Owner: runs queued calls, waiting for more, until done() holds after one of them; false
    // when patience ran out with nothing to run (a hung job), so a caller can give up.
    bool RunUntil(const std::function<bool()>& done, Duration patience = Duration::max());
    // Any thread but the owner: returns once the owner has taken every call queued so far.
    void WaitUntilTaken();

    // Owner: drops what is queued; callers waiting in Synchronize, and every later one, get
    // HandOverClosed(reason).
    void Close(const std::string& reason);

  private:
    struct Pending;

    std::shared_ptr<Pending> Take();
    void Run(Pending& pending);

    std::function<void()> wake_;
    const std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable queued_;    // a call was queued
    std::condition_variable finished_;  // a call ran, or the queue was closed
    std::condition_variable taken_;     // the queue ran empty
    std::deque<std::shared_ptr<Pending>> queue_;
    bool closed_ = false;
    std::string closedReason_;
};

}  // namespace korvalin
