// Ctrl+C and Ctrl+Break through the console's control handler (Windows). The system calls the
// handler on a thread it starts for each event, so the callback runs there, as on the watch's own
// thread on Linux; the two keys count as SIGINT and SIGBREAK with the same two-step meaning.
#include <windows.h>

#include <csignal>
#include <mutex>

#include "cli/signal_watch.h"

namespace korvalin::cli {

struct SignalWatch::System {
    std::function<void(int)> onSignal;
    bool installed = false;
};

namespace {

// The console handler is process-wide: it reaches the running watch's callback through this.
std::mutex watchMutex;
std::function<void(int)>* runningHandler = nullptr;

int SignalOf(DWORD event) {
    return event == CTRL_BREAK_EVENT ? SIGBREAK : SIGINT;
}

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;  // closing the console, logging off, shutting down: the system's default
    }
    const std::lock_guard lock(watchMutex);
    if (runningHandler == nullptr) {
        return FALSE;
    }
    (*runningHandler)(SignalOf(event));
    return TRUE;
}

}  // namespace

SignalWatch::SignalWatch() : system_(std::make_unique<System>()) {}

void SignalWatch::BlockInThisThread() {}

bool SignalWatch::Start(std::function<void(int)> onSignal, std::string* error) {
    {
        const std::lock_guard lock(watchMutex);
        system_->onSignal = std::move(onSignal);
        runningHandler = &system_->onSignal;
    }
    if (!::SetConsoleCtrlHandler(OnConsoleControl, TRUE)) {
        *error = "SetConsoleCtrlHandler: Windows error " + std::to_string(::GetLastError());
        Stop();
        return false;
    }
    system_->installed = true;
    return true;
}

void SignalWatch::Stop() {
    if (system_->installed) {
        ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
        system_->installed = false;
    }
    const std::lock_guard lock(watchMutex);
    if (runningHandler == &system_->onSignal) {
        runningHandler = nullptr;
    }
}

SignalWatch::~SignalWatch() {
    Stop();
}

}  // namespace korvalin::cli
