// SIGTERM and SIGINT end the run the way the close button does: the signal handler only writes a
// byte to a pipe, and the event loop closes the windows when it reads it (signal_close_posix.cpp;
// a Windows build gives the same class a console control handler and a queued call instead).
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace korvalin {

class CloseOnSignal final : public QObject {
  public:
    // Installs the handlers and unblocks the two signals. Call it first thing in main: a signal
    // that arrives before the loop runs waits in the pipe. False when the pipe cannot be made.
    static bool InstallHandlers();
    // True once SIGTERM or SIGINT has come: the run is ending, and no new box may wait for the
    // operator.
    static bool Received();
    // What a signal does on the loop's thread: every open modal box or dialog is closed (its own
    // loop returns), then every window is closed as by its close button (a window under a job
    // closes once the job has ended).
    static void CloseEverything();

    // Calls onSignal on the loop's thread for every batch of signals received.
    explicit CloseOnSignal(std::function<void()> onSignal, QObject* parent = nullptr);

  private:
    void Drain();

    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace korvalin
