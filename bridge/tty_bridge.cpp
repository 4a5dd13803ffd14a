// The bridge calls over ftdi_sio ttys: a table of open ports and the byte moves on each.
#include "bridge/tty_bridge.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "bridge/tty_bridge_port.h"
#include "bridge/tty_bridge_udev.h"
#include "link/trace.h"

namespace korvalin {
namespace {

// Serves the bridge calls on numbered handles, each standing for one open tty. Open scans the
// devices again, opens the one at the given index and enters it in ports_ under a fresh number.
// Calls that use a handle, Close aside, take a Lease, which finds the port and counts the call
// under mutex_, then work on the tty with the mutex free. Close takes the handle out of the table,
// wakes waiting calls and frees the port when its count is back to zero.
std::string SystemText(int error) {
    return std::strerror(error);
}

std::string Gone(const OpenTty& tty) {
    return tty.Port().DevNode + " has been disconnected";
}

}  // namespace

// Kept behind a unique_ptr so that its address survives the move out of ports_ in Close, since
// leases may still hold a raw pointer to it then.
struct TtyBridge::Port {
    std::unique_ptr<OpenTty> Tty;
    int Users = 0;  // calls in progress; Close waits for them to leave
};

// Holds a port for the length of one call, so that Close cannot free it under the call.
class TtyBridge::Lease {
  public:
    // Finding the port and counting the call under one lock leaves Close no gap between the two.
    // An unknown or closed handle leaves port_ null, so callers test the lease before they use
    // Tty().
    Lease(TtyBridge& bridge, BridgeHandle handle) : bridge_(bridge) {
        std::lock_guard lock(bridge_.mutex_);
        const auto found = bridge_.ports_.find(handle);
        if (found != bridge_.ports_.end()) {
            port_ = found->second.get();
            ++port_->Users;
        }
    }
    ~Lease() {
        if (port_ != nullptr) {
            // Close may free the port as soon as this lock is dropped, so port_ is not touched
            // after it.
            std::lock_guard lock(bridge_.mutex_);
            --port_->Users;
            // All closers share this one condition variable, so every waiter has to wake and test
            // its own port's count.
            bridge_.released_.notify_all();
        }
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    explicit operator bool() const { return port_ != nullptr; }
    OpenTty& Tty() const { return *port_->Tty; }

  private:
    TtyBridge& bridge_;
    Port* port_ = nullptr;
};

TtyBridge::TtyBridge(TraceLog* trace) : trace_(trace) {}

TtyBridge::~TtyBridge() {
    CloseAll();
}

std::string TtyBridge::LastError() const {
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

BridgeStatus TtyBridge::Fail(BridgeStatus status, std::string text) {
    std::lock_guard lock(errorMutex_);
    lastError_ = std::move(text);
    return status;
}

std::string TtyBridge::TakeOpenError() {
    std::lock_guard lock(errorMutex_);
    return std::exchange(openError_, std::string());
}

BridgeStatus TtyBridge::FailOpen(BridgeStatus status, std::string text) {
    std::lock_guard lock(errorMutex_);
    // The copy comes first, because the move on the next line may leave text empty.
    openError_ = text;
    lastError_ = std::move(text);
    return status;
}

BridgeStatus TtyBridge::ListCount(uint32_t* count) {
    if (count == nullptr) {
        return BridgeStatus::InvalidParameter;
    }
    TtyPortList list = ListFtdiPorts();
    if (!list.Ok) {
        return Fail(BridgeStatus::OtherError, list.Error);
    }
    *count = static_cast<uint32_t>(list.Ports.size());
    return BridgeStatus::Ok;
}

// Each call scans afresh, so an index holds only while the set of devices does: with two ports
// listed, unplugging the one at 0 makes the other 0. A null output means the caller does not want
// that string.
BridgeStatus TtyBridge::ListEntry(uint32_t index, std::string* description, std::string* serial) {
    TtyPortList list = ListFtdiPorts();
    if (!list.Ok) {
        return Fail(BridgeStatus::OtherError, list.Error);
    }
    if (index >= list.Ports.size()) {
        return Fail(BridgeStatus::DeviceNotFound,
                    "no serial bridge device at index " + std::to_string(index));
    }
    if (description != nullptr) {
        *description = list.Ports[index].Description;
    }
    if (serial != nullptr) {
        *serial = list.Ports[index].Serial;
    }
    return BridgeStatus::Ok;
}

// Null is refused here because ListEntry takes it as a string not wanted and would answer Ok.
BridgeStatus TtyBridge::ListDescription(uint32_t index, std::string* description) {
    return description == nullptr ? BridgeStatus::InvalidParameter
                                  : ListEntry(index, description, nullptr);
}

BridgeStatus TtyBridge::ListSerial(uint32_t index, std::string* serial) {
    return serial == nullptr ? BridgeStatus::InvalidParameter : ListEntry(index, nullptr, serial);
}

std::string TtyBridge::ListLocation(uint32_t index) {
    const TtyPortList list = ListFtdiPorts();
    return list.Ok && index < list.Ports.size() ? list.Ports[index].DevNode : std::string();
}

std::string TtyBridge::ListSlot(uint32_t index) {
    const TtyPortList list = ListFtdiPorts();
    return list.Ok && index < list.Ports.size() ? list.Ports[index].Slot : std::string();
}

BridgeStatus TtyBridge::Open(uint32_t index, BridgeHandle* handle) {
    if (handle == nullptr) {
        return BridgeStatus::InvalidParameter;
    }
    TtyPortList list = ListFtdiPorts();
    if (!list.Ok) {
        return FailOpen(BridgeStatus::OtherError, list.Error);
    }
    if (index >= list.Ports.size()) {
        return FailOpen(BridgeStatus::DeviceNotFound,
                        "no serial bridge device at index " + std::to_string(index));
    }
    OpenTtyResult opened = OpenTty::Open(list.Ports[index]);
    if (opened.Status != BridgeStatus::Ok) {
        return FailOpen(opened.Status, opened.Error);
    }
    // A bridge left at its default timer still works, only slower: the open goes on regardless.
    ApplyLatencyTimer(*opened.Tty, kLatencyTimerMs);
    auto port = std::make_unique<Port>();
    port->Tty = std::move(opened.Tty);
    // Until now only this call knows the port, so it needed no lease. Close does not step the
    // counter back, so a handle just closed does not come to mean the next port opened.
    std::lock_guard lock(mutex_);
    *handle = nextHandle_++;
    ports_.emplace(*handle, std::move(port));
    return BridgeStatus::Ok;
}

BridgeStatus TtyBridge::SetTimeouts(BridgeHandle handle, uint32_t /*readMs*/, uint32_t writeMs) {
    // Reads never wait (only queued bytes are read), so only the write time-out is kept.
    Lease lease(*this, handle);
    if (!lease) {
        return BridgeStatus::InvalidHandle;
    }
    lease.Tty().SetWriteTimeout(std::chrono::milliseconds(writeMs));
    return BridgeStatus::Ok;
}

std::string TtyBridge::ApplyLatencyTimer(OpenTty& tty, uint8_t ms) {
    // The timer is a choice of two, not a range: with the default at 16, both 1 and 15 set the
    // flag, while 16 and 200 clear it.
    const std::string failure = tty.SetLowLatency(ms < kBridgeDefaultLatencyTimerMs);
    std::string why;
    const auto inForce = ReadLatencyTimer(tty.Port().SysPath, &why);
    if (trace_ != nullptr) {
        // Builds a text such as "set; 1 ms in force".
        std::string state = failure.empty() ? "set" : "not set: " + failure;
        state += inForce ? "; " + std::to_string(*inForce) + " ms in force"
                         : "; the timer in force is unknown: " + why;
        trace_->LatencyTimer(tty.Port().DevNode, state);
    }
    return failure;
}

BridgeStatus TtyBridge::SetLatencyTimer(BridgeHandle handle, uint8_t ms) {
    // Zero would otherwise pass as below the default and set the flag.
    if (ms == 0) {
        return BridgeStatus::InvalidParameter;
    }
    Lease lease(*this, handle);
    if (!lease) {
        return BridgeStatus::InvalidHandle;
    }
    if (std::string failure = ApplyLatencyTimer(lease.Tty(), ms); !failure.empty()) {
        return Fail(BridgeStatus::IoError, std::move(failure));
    }
    return BridgeStatus::Ok;
}

BridgeStatus TtyBridge::Reset(BridgeHandle handle) {
    return Purge(handle, true, true);
}

BridgeStatus TtyBridge::Close(BridgeHandle handle) {
    // Declared outside the block so that the port outlives the lock: its destructor makes terminal
    // calls, which would hold up the whole table under it.
    std::unique_ptr<Port> port;
    {
        std::unique_lock lock(mutex_);
        const auto found = ports_.find(handle);
        if (found == ports_.end()) {
            return BridgeStatus::InvalidHandle;
        }
        // Once the handle is erased no new lease can be taken, so the count can only fall.
        port = std::move(found->second);
        ports_.erase(found);
        // Calls in progress see the wake-up and return; later ones no longer find the handle.
        port->Tty->Wake();
        // The wait lets go of mutex_ while it sleeps; the leases need it to count themselves out.
        released_.wait(lock, [&] { return port->Users == 0; });
    }
    port.reset();  // restores the terminal settings and closes the node, releasing the lock
    return BridgeStatus::Ok;
}

// Close takes mutex_ itself, so the lock is dropped around it. The table may change meanwhile, so
// each round starts again from begin(); a handle that another thread closed first just gives a
// status that is ignored.
void TtyBridge::CloseAll() {
    std::unique_lock lock(mutex_);
    while (!ports_.empty()) {
        const BridgeHandle handle = ports_.begin()->first;
        lock.unlock();
        Close(handle);
        lock.lock();
    }
}

BridgeStatus TtyBridge::Purge(BridgeHandle handle, bool receive, bool transmit) {
    Lease lease(*this, handle);
    if (!lease) {
        return BridgeStatus::InvalidHandle;
    }
    if (!receive && !transmit) {
        return BridgeStatus::Ok;
    }
    const int queues = receive && transmit ? TCIOFLUSH : (receive ? TCIFLUSH : TCOFLUSH);
    if (tcflush(lease.Tty().Fd(), queues) != 0) {
        return Fail(BridgeStatus::IoError,
                    SystemText(errno) + " purging " + lease.Tty().Port().DevNode);
    }
    return BridgeStatus::Ok;
}

BridgeStatus TtyBridge::Write(BridgeHandle handle, const uint8_t* data, uint32_t length,
                              uint32_t* written) {
    if (written == nullptr || (data == nullptr && length > 0)) {
        return BridgeStatus::InvalidParameter;
    }
    *written = 0;
    Lease lease(*this, handle);
    if (!lease) {
        return BridgeStatus::InvalidHandle;
    }
    OpenTty& tty = lease.Tty();
    // One deadline covers the whole call, not each wait: with 500 ms, three waits for room still
    // end 500 ms after entry.
    const auto deadline = std::chrono::steady_clock::now() + tty.WriteTimeout();
    while (*written < length) {
        // The node is non-blocking, so write takes what fits: of 100 bytes it may take 60, and the
        // next round offers the 40 from data + 60.
        const ssize_t n = write(tty.Fd(), data + *written, length - *written);
        if (n > 0) {
            *written += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return Fail(BridgeStatus::IoError,
                        SystemText(errno) + " writing to " + tty.Port().DevNode);
        }
        // The output queue is full: wait for room until the write time-out.
        switch (tty.Wait(POLLOUT, deadline)) {
            case TtyWait::Ready:
                break;
            case TtyWait::TimedOut:
                return BridgeStatus::Ok;  // what went out is in *written, as the bridge reports it
            case TtyWait::Woken:
                return Fail(BridgeStatus::InvalidHandle, tty.Port().DevNode + " was closed");
            case TtyWait::HungUp:
                return Fail(BridgeStatus::IoError, Gone(tty));
            case TtyWait::Failed:
                return Fail(BridgeStatus::IoError, SystemText(errno) + " waiting to write");
        }
    }
    return BridgeStatus::Ok;
}

BridgeStatus TtyBridge::QueueStatus(BridgeHandle handle, uint32_t* receiveQueued) {
    if (receiveQueued == nullptr) {
        return BridgeStatus::InvalidParameter;
    }
    Lease lease(*this, handle);
    if (!lease) {
        return BridgeStatus::InvalidHandle;
    }
    // Tested first so that an unplugged device is named as disconnected, whatever the ioctl would
    // say.
    if (lease.Tty().HungUp()) {
        return Fail(BridgeStatus::IoError, Gone(lease.Tty()));
    }
    int queued = 0;
    if (ioctl(lease.Tty().Fd(), FIONREAD, &queued) != 0) {
        return Fail(BridgeStatus::IoError, SystemText(errno) + " reading the input queue of " +
                                               lease.Tty().Port().DevNode);
    }
    *receiveQueued = queued > 0 ? static_cast<uint32_t>(queued) : 0;
    return BridgeStatus::Ok;
}

BridgeStatus TtyBridge::Read(BridgeHandle handle, uint8_t* buffer, uint32_t length,
                             uint32_t* read) {
    if (read == nullptr || (buffer == nullptr && length > 0)) {
        return BridgeStatus::InvalidParameter;
    }
    *read = 0;
    Lease lease(*this, handle);
    if (!lease) {
        return BridgeStatus::InvalidHandle;
    }
    OpenTty& tty = lease.Tty();
    // With 100 asked for and 30 queued, the first round takes 30, the second gets EAGAIN, and the
    // call ends Ok with *read at 30. After an error *read still counts the bytes already stored.
    while (*read < length) {
        // The parameter named read hides the system call, hence the leading colons.
        const ssize_t n = ::read(tty.Fd(), buffer + *read, length - *read);
        if (n > 0) {
            *read += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            break;  // everything queued has been read
        }
        // Raw mode sets VMIN to 1, so an empty queue gives EAGAIN and zero is left to mean a
        // hang-up.
        if (n == 0) {
            return Fail(BridgeStatus::IoError, Gone(tty));  // end of file: the tty hung up
        }
        return Fail(BridgeStatus::IoError,
                    SystemText(errno) + " reading from " + tty.Port().DevNode);
    }
    return BridgeStatus::Ok;
}

BridgeStatus TtyBridge::WaitForData(BridgeHandle handle, uint32_t timeoutMs) {
    Lease lease(*this, handle);
    if (!lease) {
        return BridgeStatus::InvalidHandle;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    switch (lease.Tty().Wait(POLLIN, deadline)) {
        // Ok does not promise data: a time-out and a Close end here too, so the caller asks
        // QueueStatus or Read what has arrived.
        case TtyWait::Ready:
        case TtyWait::TimedOut:
        case TtyWait::Woken:
            return BridgeStatus::Ok;
        case TtyWait::HungUp:
            // A hung-up tty is always "ready"; callers that poll the queue in a loop would spin on
            // it until their time-out. The wait runs its course instead (Close still ends it).
            lease.Tty().SleepUnlessWoken(deadline);
            return Fail(BridgeStatus::IoError, Gone(lease.Tty()));
        case TtyWait::Failed:
            break;
    }
    return Fail(BridgeStatus::IoError, SystemText(errno) + " waiting for data");
}

BridgeStatus TtyBridge::DeviceInfo(BridgeHandle handle, std::string* serial,
                                   std::string* description) {
    Lease lease(*this, handle);
    if (!lease) {
        return BridgeStatus::InvalidHandle;
    }
    const OpenTty& tty = lease.Tty();
    // The descriptor shows a hang-up, the sysfs lookup a device that has gone from the system;
    // either is enough.
    if (tty.HungUp() || !PortStillPresent(tty.Port().SysPath)) {
        return Fail(BridgeStatus::DeviceNotFound, Gone(tty));
    }
    if (serial != nullptr) {
        *serial = tty.Port().Serial;
    }
    if (description != nullptr) {
        *description = tty.Port().Description;
    }
    return BridgeStatus::Ok;
}

}  // namespace korvalin
