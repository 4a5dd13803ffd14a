// The benchmark's main thread: a queue of calls that the program's own thread works off, as the
// window's event loop does in the real program.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "flash/main_thread.h"

namespace korvalin {

class MainLoop final : public IMainThread {
  public:
    MainLoop() : owner_(std::this_thread::get_id()) {}

    void Synchronize(const std::function<void()>& call) override;
    void Post(std::function<void()> call) override;

    // Works off queued calls on the calling thread until done() holds after one of them.
    void RunUntil(const std::function<bool()>& done);

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::thread::id owner_;
};

}  // namespace korvalin
