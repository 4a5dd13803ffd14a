// SIGINT and SIGTERM read from a signalfd on a thread of their own.
#include "cli/signal_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvalin::cli {

namespace {

// Receives SIGINT and SIGTERM as data on a descriptor and passes their numbers to a callback.
// Start opens the descriptors and the thread, Watch waits on both, and Stop wakes and joins it.
// BlockInThisThread must come first, or the signals take their normal action instead.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

std::string SystemError(const char* call) {
    return std::string(call) + ": " + std::strerror(errno);
}

}  // namespace

void SignalWatch::BlockInThisThread() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool SignalWatch::Start(std::function<void(int)> onSignal, std::string* error) {
    onSignal_ = std::move(onSignal);
    const sigset_t set = StopSignals();
    signalFd_ = signalfd(-1, &set, SFD_CLOEXEC);
    if (signalFd_ < 0) {
        *error = SystemError("signalfd");
        return false;
    }
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) {
        *error = SystemError("eventfd");
        // signalFd_ is still open here; Stop closes it, skipping the join as no thread was
        // started.
        return false;
    }
    // Started last, since Watch uses the callback and both descriptors at once.
    thread_ = std::thread([this] { Watch(); });
    return true;
}

void SignalWatch::Watch() {
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Stop is looked at first, so a signal that arrives together with it is not reported.
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        signalfd_siginfo info{};
        if ((fds[0].revents & POLLIN) != 0 &&
            read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            onSignal_(static_cast<int>(info.ssi_signo));
        }
    }
}

void SignalWatch::Stop() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    // Closed only after the join, while no thread polls them; the -1 lets Stop run again
    // harmlessly.
    for (int* fd : {&signalFd_, &stopFd_}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

SignalWatch::~SignalWatch() {
    Stop();
}

}  // namespace korvalin::cli
