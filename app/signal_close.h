// SIGTERM and SIGINT end the run the way the close button does: the signal handler only writes a
// byte to a pipe, and the event loop closes the windows when it reads it.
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

    // Calls onSignal on the loop's thread for every batch of signals received.
    explicit CloseOnSignal(std::function<void()> onSignal, QObject* parent = nullptr);

  private:
    void Drain();

    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace korvalin
