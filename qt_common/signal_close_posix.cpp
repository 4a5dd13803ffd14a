// The self-pipe for SIGTERM and SIGINT.
#include "qt_common/signal_close.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <utility>

namespace korvalin {
namespace {

int signalPipe[2] = {-1, -1};  // [0] read by the loop, [1] written by the handler
volatile std::sig_atomic_t signalReceived = 0;

void OnSignal(int /*signal*/) {
    signalReceived = 1;
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a pending close; the result does not matter.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

bool CloseOnSignal::InstallHandlers() {
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        ::sigaction(signalNumber, &action, nullptr);
        sigaddset(&handled, signalNumber);
    }
    // A parent may have started us with them blocked; they are ours to handle now.
    ::sigprocmask(SIG_UNBLOCK, &handled, nullptr);
    return true;
}

bool CloseOnSignal::Received() {
    return signalReceived != 0;
}

void CloseOnSignal::CloseEverything() {
    // A box opened from another box's loop is on top; each close returns one loop.
    while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        dialog->done(QDialog::Rejected);
        dialog->hide();
    }
    QApplication::closeAllWindows();
}

CloseOnSignal::CloseOnSignal(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    if (signalPipe[0] < 0) {
        return;
    }
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
}

void CloseOnSignal::Drain() {
    char buffer[16];
    while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    if (onSignal_) {
        onSignal_();
    }
}

}  // namespace korvalin
