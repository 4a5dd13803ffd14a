// Main threads for tests: one that runs every hand-over at once on the caller's thread, and a
// queue that the test thread works off while a job runs on its own thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "flash/main_thread.h"

namespace korvalin::test {

// For Execute run directly on the test thread.
class InlineMainThread final : public IMainThread {
  public:
    void Synchronize(const std::function<void()>& call) override { call(); }
    void Post(std::function<void()> call) override { call(); }
};

// The test thread is the main thread: RunUntil works off the queued calls.
class QueueMainThread final : public IMainThread {
  public:
    QueueMainThread() : owner_(std::this_thread::get_id()) {}

    void Synchronize(const std::function<void()>& call) override;
    void Post(std::function<void()> call) override;

    // Runs queued calls until done() holds after one of them; false if that took longer than a
    // generous guard (a hung job), so a broken job fails the test instead of hanging it.
    bool RunUntil(const std::function<bool()>& done);

    // Another thread waits here until the main thread has taken every queued call.
    void WaitUntilTaken();

    int SynchronizeCalls() const { return synchronizeCalls_; }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable taken_;
    std::deque<std::function<void()>> queue_;
    std::thread::id owner_;
    int synchronizeCalls_ = 0;  // main thread only
};

}  // namespace korvalin::test
