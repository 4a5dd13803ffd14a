// SIGINT and SIGTERM (on Windows: Ctrl+C and Ctrl+Break at the console), taken from the process's
// normal delivery and handed to a callback on a thread of their own, so the handling runs as
// ordinary code (no signal handler). signal_watch_posix.cpp and signal_watch_windows.cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace korvalin::cli {

class SignalWatch {
  public:
    // Blocks SIGINT and SIGTERM in the calling thread, and so in every thread it starts later:
    // call it first in main, before any other thread exists. Nothing to do on Windows, where the
    // console's events come on a thread of the system's own.
    static void BlockInThisThread();

    // Calls onSignal(number) for each SIGINT or SIGTERM (Ctrl+C or Ctrl+Break), on the watch's
    // thread. False with why when the watch cannot be set up.
    bool Start(std::function<void(int)> onSignal, std::string* error);
    // Ends the watch's thread; also on destruction.
    void Stop();
    SignalWatch();
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

  private:
    struct System;  // the system's side of the watch
    std::unique_ptr<System> system_;
};

}  // namespace korvalin::cli
