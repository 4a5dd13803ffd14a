// SIGINT and SIGTERM read from a signalfd on a thread of their own (Linux).
#include "cli/signal_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace korvalin::cli {

namespace {

// Waits for SIGINT and SIGTERM on a thread of its own, with all state kept in System. Start fills
// it and launches Watch, which polls a signal descriptor and a stop descriptor until Stop writes
// to the second. The signals must already be blocked in every thread for the first to receive
// them.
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

struct SignalWatch::System {
    void Watch();

    std::function<void(int)> onSignal;
    int signalFd = -1;
    int stopFd = -1;
    std::thread thread;
};

SignalWatch::SignalWatch() : system_(std::make_unique<System>()) {}

void SignalWatch::BlockInThisThread() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool SignalWatch::Start(std::function<void(int)> onSignal, std::string* error) {
    System& system = *system_;
    system.onSignal = std::move(onSignal);
    const sigset_t set = StopSignals();
    system.signalFd = signalfd(-1, &set, SFD_CLOEXEC);
    if (system.signalFd < 0) {
        *error = SystemError("signalfd");
        return false;
    }
    system.stopFd = eventfd(0, EFD_CLOEXEC);
    if (system.stopFd < 0) {
        *error = SystemError("eventfd");
        return false;
    }
    // The thread holds a reference to System, which stays in place on the heap until the
    // destructor has run Stop and joined it.
    system.thread = std::thread([&system] { system.Watch(); });
    return true;
}

void SignalWatch::System::Watch() {
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            // A wait broken off by a signal handler is no fault, so poll is called again.
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        signalfd_siginfo info{};
        if ((fds[0].revents & POLLIN) != 0 &&
            read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            // Runs on this thread, so a signal that comes meanwhile stays pending until the
            // callback returns. The callback must not call Stop, which would join its own thread.
            onSignal(static_cast<int>(info.ssi_signo));
        }
    }
}

void SignalWatch::Stop() {
    System& system = *system_;
    if (system.thread.joinable()) {
        const uint64_t one = 1;
        // Makes the counter nonzero, which ends poll's endless wait.
        [[maybe_unused]] const ssize_t written = write(system.stopFd, &one, sizeof one);
        system.thread.join();
    }
    for (int* fd : {&system.signalFd, &system.stopFd}) {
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
