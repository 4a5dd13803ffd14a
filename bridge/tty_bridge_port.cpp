// Opening an ftdi_sio tty for the bridge: exclusive use, raw mode, and a poll that Close can end.
#include "bridge/tty_bridge_port.h"
#include "text/render.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace korvalin {
namespace {

// Until SetTimeouts is called, a write may block this long (the tool always sets 500 ms itself).
constexpr std::chrono::milliseconds kDefaultWriteTimeout{500};

std::string SystemText(int error) {
    return std::strerror(error);
}

// The name of the group that owns path, or its number when it has no name; empty when the group
// is root's or the path cannot be read (joining root is no advice to give).
std::string OwningGroup(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || info.st_gid == 0) {
        return {};
    }
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(4096);
    if (getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr) {
        return found->gr_name;
    }
    return std::to_string(info.st_gid);
}

}  // namespace

std::string OpenErrorText(int error, const std::string& node) {
    std::string text = SystemText(error) + " opening " + node;
    if (error == EACCES || error == EPERM) {
        const std::string group = OwningGroup(node);
        if (!group.empty()) {
            return text + ": add your user to the " + group +
                   " group or install the udev rule for the bridge";
        }
        return text + ": install the udev rule for the bridge";
    }
    if (error == EBUSY) {
        return OperatorText(TextId::BridgeInUse, {node});  // another program's TIOCEXCL
    }
    return text;
}

namespace {

BridgeStatus OpenErrorStatus(int error) {
    return error == ENOENT || error == ENODEV || error == ENXIO ? BridgeStatus::DeviceNotFound
                                                                : BridgeStatus::DeviceNotOpened;
}

OpenTtyResult Failure(BridgeStatus status, std::string text) {
    OpenTtyResult result;
    result.Status = status;
    result.Error = std::move(text);
    return result;
}

// Raw mode: every byte passes unchanged both ways. The speed is left as found; the receiver is on,
// modem lines are ignored, and no flow control is used (the bridge's own default).
termios RawSettings(const termios& found) {
    termios raw = found;
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    raw.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return 0;
    }
    return left.count() > INT32_MAX ? INT32_MAX : static_cast<int>(left.count());
}

constexpr short kHangUpEvents = POLLHUP | POLLERR | POLLNVAL;

}  // namespace

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = other.Release();
    }
    return *this;
}

int UniqueFd::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

// Exclusive use is taken twice: flock keeps out every program that locks serial ports (and a
// second copy of this tool, even run as root), TIOCEXCL makes the kernel refuse any later open of
// the node except to root. flock is the one that must hold; TIOCEXCL may fail where the node is
// emulated (ENOTTY from its ioctl) and is then left out.
OpenTtyResult OpenTty::Open(const TtyPort& port) {
    UniqueFd tty(open(port.DevNode.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (tty.Get() < 0) {
        const int error = errno;
        return Failure(OpenErrorStatus(error), OpenErrorText(error, port.DevNode));
    }
    if (flock(tty.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            return Failure(BridgeStatus::DeviceNotOpened,
                           OperatorText(TextId::BridgeInUse, {port.DevNode}));
        }
        return Failure(BridgeStatus::DeviceNotOpened,
                       SystemText(error) + " locking " + port.DevNode);
    }
    ioctl(tty.Get(), TIOCEXCL);

    termios found{};
    if (tcgetattr(tty.Get(), &found) != 0) {
        return Failure(BridgeStatus::DeviceNotOpened,
                       SystemText(errno) + " reading the terminal settings of " + port.DevNode);
    }
    const termios raw = RawSettings(found);
    if (tcsetattr(tty.Get(), TCSANOW, &raw) != 0) {
        return Failure(BridgeStatus::DeviceNotOpened,
                       SystemText(errno) + " setting raw mode on " + port.DevNode);
    }
    UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake.Get() < 0) {
        const int error = errno;
        tcsetattr(tty.Get(), TCSANOW, &found);
        return Failure(BridgeStatus::OtherError, SystemText(error) + " creating an eventfd");
    }
    OpenTtyResult result;
    result.Status = BridgeStatus::Ok;
    result.Tty.reset(new OpenTty(port, std::move(tty), std::move(wake), found));
    return result;
}

OpenTty::OpenTty(const TtyPort& port, UniqueFd tty, UniqueFd wake, const termios& saved)
    : port_(port),
      tty_(std::move(tty)),
      wake_(std::move(wake)),
      saved_(saved),
      writeTimeout_(kDefaultWriteTimeout) {}

OpenTty::~OpenTty() {
    // All fail harmlessly when the device is gone. The exclusive flag is dropped explicitly: it
    // belongs to the terminal, which outlives this descriptor where something else holds it open.
    if (savedSerialFlags_) {
        serial_struct serial{};
        if (ioctl(tty_.Get(), TIOCGSERIAL, &serial) == 0) {
            serial.flags = *savedSerialFlags_;
            ioctl(tty_.Get(), TIOCSSERIAL, &serial);
        }
    }
    tcsetattr(tty_.Get(), TCSANOW, &saved_);
    ioctl(tty_.Get(), TIOCNXCL);
}

std::string OpenTty::SetLowLatency(bool on) {
    serial_struct serial{};
    if (ioctl(tty_.Get(), TIOCGSERIAL, &serial) != 0) {
        return SystemText(errno) + " reading the serial settings of " + port_.DevNode;
    }
    const int found = serial.flags;
    constexpr int kLowLatency = ASYNC_LOW_LATENCY;
    serial.flags = on ? (found | kLowLatency) : (found & ~kLowLatency);
    if (ioctl(tty_.Get(), TIOCSSERIAL, &serial) != 0) {
        return SystemText(errno) + " setting low latency on " + port_.DevNode;
    }
    if (!savedSerialFlags_) {
        savedSerialFlags_ = found;
    }
    return {};
}

void OpenTty::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_.Get(), &one, sizeof one);
}

TtyWait OpenTty::Wait(short events, std::chrono::steady_clock::time_point deadline) const {
    for (;;) {
        std::array<pollfd, 2> fds{{{tty_.Get(), events, 0}, {wake_.Get(), POLLIN, 0}}};
        const int ready = poll(fds.data(), fds.size(), MillisecondsUntil(deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return TtyWait::Failed;
        }
        if (fds[1].revents != 0) {
            return TtyWait::Woken;
        }
        // A hung-up tty also reports itself readable and writable: the hang-up comes first.
        if ((fds[0].revents & kHangUpEvents) != 0) {
            return TtyWait::HungUp;
        }
        if ((fds[0].revents & events) != 0) {
            return TtyWait::Ready;
        }
        if (ready == 0) {
            return TtyWait::TimedOut;
        }
    }
}

void OpenTty::SleepUnlessWoken(std::chrono::steady_clock::time_point deadline) const {
    pollfd wake{wake_.Get(), POLLIN, 0};
    while (poll(&wake, 1, MillisecondsUntil(deadline)) < 0 && errno == EINTR) {
    }
}

bool OpenTty::HungUp() const {
    pollfd fd{tty_.Get(), 0, 0};
    return poll(&fd, 1, 0) > 0 && (fd.revents & kHangUpEvents) != 0;
}

}  // namespace korvalin
