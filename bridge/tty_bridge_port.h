// One ftdi_sio tty opened for the bridge: exclusive, raw, and interruptible by Close.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bridge/tty_bridge_udev.h"
#include "link/bridge.h"

namespace korvalin {

// Owns a file descriptor and closes it.
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    int Release();

  private:
    int fd_;
};

class OpenTty;

// The log text for a failed open of node: the system's words, and for a refused access the group
// that would grant it; a node another program holds exclusively is named as in use.
std::string OpenErrorText(int error, const std::string& node);

struct OpenTtyResult {
    BridgeStatus Status = BridgeStatus::OtherError;
    std::unique_ptr<OpenTty> Tty;  // set when Status is Ok
    std::string Error;             // what went wrong otherwise
};

// How a wait on the tty ended.
enum class TtyWait { Ready, TimedOut, Woken, HungUp, Failed };

class OpenTty {
  public:
    // Opens port.DevNode non-blocking, takes it exclusively and puts it in raw mode.
    static OpenTtyResult Open(const TtyPort& port);
    ~OpenTty();  // puts back the terminal settings found at open, then closes
    OpenTty(const OpenTty&) = delete;
    OpenTty& operator=(const OpenTty&) = delete;

    int Fd() const { return tty_.Get(); }
    const TtyPort& Port() const { return port_; }

    // Makes every current and later Wait return Woken at once (used by Close).
    void Wake();
    // Sleeps in poll() until the tty reports events (POLLIN or POLLOUT), the deadline passes, Wake
    // is called or the device hangs up; errno holds the cause when the result is Failed.
    TtyWait Wait(short events, std::chrono::steady_clock::time_point deadline) const;
    // Sleeps until the deadline or until Wake is called, whatever the tty does meanwhile.
    void SleepUnlessWoken(std::chrono::steady_clock::time_point deadline) const;
    // True once the device has hung up (unplugged): the kernel then reports POLLHUP or POLLERR.
    bool HungUp() const;

    // Sets or clears the driver's low-latency flag, which ftdi_sio turns into a 1 ms latency timer
    // (an ordinary user may change it). Empty when done, else what the system said. The flags found
    // before the first change are put back at close, like the terminal settings.
    std::string SetLowLatency(bool on);

    std::chrono::milliseconds WriteTimeout() const { return writeTimeout_; }
    void SetWriteTimeout(std::chrono::milliseconds timeout) { writeTimeout_ = timeout; }

  private:
    OpenTty(const TtyPort& port, UniqueFd tty, UniqueFd wake, const termios& saved);

    TtyPort port_;
    UniqueFd tty_;
    UniqueFd wake_;  // an eventfd; readable once Wake has been called
    termios saved_;
    std::optional<int> savedSerialFlags_;  // set once SetLowLatency has changed them
    std::chrono::milliseconds writeTimeout_;
};

}  // namespace korvalin
