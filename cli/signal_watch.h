// SIGINT and SIGTERM, taken from the process's normal delivery and handed to a callback on a
// thread of their own, so the handling runs as ordinary code (no signal handler).
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace korvalin::cli {

class SignalWatch {
  public:
    // Blocks SIGINT and SIGTERM in the calling thread, and so in every thread it starts later:
    // call it first in main, before any other thread exists.
    static void BlockInThisThread();

    // Calls onSignal(number) for each SIGINT or SIGTERM, on the watch's thread. False with why
    // when the watch cannot be set up.
    bool Start(std::function<void(int)> onSignal, std::string* error);
    // Ends the watch's thread; also on destruction.
    void Stop();
    ~SignalWatch();

  private:
    void Watch();

    std::function<void(int)> onSignal_;
    int signalFd_ = -1;
    int stopFd_ = -1;
    std::thread thread_;
};

}  // namespace korvalin::cli
