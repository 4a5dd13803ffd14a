// The scripted bridge of the link tests.
#include "tests/link/fake_bridge.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace korvalin::test {

// Returns a copy made under the lock, so a test can look through the log while another thread is
// still calling the bridge.
std::vector<std::string> FakeBridge::Calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

// One entry per purge: Purge begins an entry and Write appends to the last one, so two writes with
// no purge between them read as one request, and a purge with no write after it leaves an empty
// entry.
std::vector<Bytes> FakeBridge::Requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

uint32_t FakeBridge::Queued() const {
    const std::lock_guard lock(mutex_);
    return static_cast<uint32_t>(received_.size());
}

bool FakeBridge::ClosedDuringWait() const {
    const std::lock_guard lock(mutex_);
    return closedDuringWait_;
}

// Has no time limit. It returns only once a thread is in WaitForData's real-time branch, since the
// clock branch never raises waiters_.
void FakeBridge::AwaitWaiter() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiters_ != 0; });
}

// Takes no lock, because its callers already hold mutex_. The first test matters while nothing is
// open: open_ is then kNoBridgeHandle, and that value would otherwise pass as an open handle.
bool FakeBridge::IsOpenHandle(BridgeHandle handle) const {
    return handle != kNoBridgeHandle && handle == open_;
}

BridgeStatus FakeBridge::ListCount(uint32_t* count) {
    const std::lock_guard lock(mutex_);
    Record("list count");
    *count = static_cast<uint32_t>(Devices.size());
    // The count is filled in even when the scripted status is a failure.
    return CountStatus;
}

BridgeStatus FakeBridge::ListDescription(uint32_t index, std::string* description) {
    const std::lock_guard lock(mutex_);
    Record("list description " + std::to_string(index));
    const auto failure = DescriptionStatus.find(index);
    // A scripted status goes before the range check, so it applies to an index beyond the list
    // too, and the description is left untouched.
    if (failure != DescriptionStatus.end()) {
        return failure->second;
    }
    if (index >= Devices.size()) {
        return BridgeStatus::DeviceNotFound;
    }
    *description = Devices[index].Description;
    return BridgeStatus::Ok;
}

BridgeStatus FakeBridge::ListSerial(uint32_t index, std::string* serial) {
    const std::lock_guard lock(mutex_);
    Record("list serial " + std::to_string(index));
    const auto failure = SerialStatus.find(index);
    if (failure != SerialStatus.end()) {
        return failure->second;
    }
    if (index >= Devices.size()) {
        return BridgeStatus::DeviceNotFound;
    }
    *serial = Devices[index].Serial;
    return BridgeStatus::Ok;
}

BridgeStatus FakeBridge::Open(uint32_t index, BridgeHandle* handle) {
    const std::lock_guard lock(mutex_);
    Record("open " + std::to_string(index));
    // The swap happens once, before either check below, so the index is looked up in the new list
    // and an open that fails still uses the swap up.
    if (DevicesFromFirstOpen) {
        Devices = *DevicesFromFirstOpen;
        DevicesFromFirstOpen.reset();
    }
    if (OpenStatus != BridgeStatus::Ok) {
        openError_ = OpenError;
        return OpenStatus;
    }
    if (index >= Devices.size() || open_ != kNoBridgeHandle) {
        return BridgeStatus::DeviceNotOpened;
    }
    // The handle carries the index (device 2 gets kFirstHandle + 2), which DeviceInfo subtracts
    // back out.
    open_ = kFirstHandle + index;
    *handle = open_;
    return BridgeStatus::Ok;
}

BridgeStatus FakeBridge::SetLatencyTimer(BridgeHandle handle, uint8_t ms) {
    const std::lock_guard lock(mutex_);
    // Recorded before the handle is checked, so refused calls show up in the log as well.
    Record("latency " + std::to_string(ms));
    if (!IsOpenHandle(handle)) {
        return BridgeStatus::InvalidHandle;
    }
    return LatencyStatus;
}

BridgeStatus FakeBridge::SetTimeouts(BridgeHandle handle, uint32_t readMs, uint32_t writeMs) {
    const std::lock_guard lock(mutex_);
    Record("timeouts " + std::to_string(readMs) + " " + std::to_string(writeMs));
    if (!IsOpenHandle(handle)) {
        return BridgeStatus::InvalidHandle;
    }
    if (TimeoutsStatus != BridgeStatus::Ok) {
        openError_ = OpenError;
    }
    return TimeoutsStatus;
}

std::string FakeBridge::TakeOpenError() {
    const std::lock_guard lock(mutex_);
    // Taking the text clears it: a second call gets an empty string until another failure stores
    // one.
    return std::exchange(openError_, std::string());
}

BridgeStatus FakeBridge::Reset(BridgeHandle handle) {
    const std::lock_guard lock(mutex_);
    Record("reset");
    // Once set, the flag stays set, even after the waiter has left.
    closedDuringWait_ = closedDuringWait_ || waiters_ != 0;
    return IsOpenHandle(handle) ? BridgeStatus::Ok : BridgeStatus::InvalidHandle;
}

BridgeStatus FakeBridge::Close(BridgeHandle handle) {
    const std::lock_guard lock(mutex_);
    Record("close");
    closedDuringWait_ = closedDuringWait_ || waiters_ != 0;
    if (!IsOpenHandle(handle)) {
        return BridgeStatus::InvalidHandle;
    }
    open_ = kNoBridgeHandle;
    // A thread in WaitForData wakes here, but its condition needs an open handle, so it goes back
    // to sleep for the rest of its timeout.
    changed_.notify_all();
    return BridgeStatus::Ok;
}

BridgeStatus FakeBridge::Purge(BridgeHandle handle, bool receive, bool transmit) {
    const std::lock_guard lock(mutex_);
    Record(std::string("purge") + (receive ? " rx" : "") + (transmit ? " tx" : ""));
    if (!IsOpenHandle(handle)) {
        return BridgeStatus::InvalidHandle;
    }
    if (receive) {
        received_.clear();
    }
    // Whichever directions are purged, a new request starts and the Responder may answer again.
    // Only receive drops queued bytes.
    requests_.emplace_back();
    answered_ = false;
    return BridgeStatus::Ok;
}

BridgeStatus FakeBridge::Write(BridgeHandle handle, const uint8_t* data, uint32_t length,
                               uint32_t* written) {
    const std::lock_guard lock(mutex_);
    Record("write " + std::to_string(length));
    // Counted before the handle check, so a refused write also uses up a number in WriteResults.
    const uint32_t call = writes_++;
    if (!IsOpenHandle(handle)) {
        return BridgeStatus::InvalidHandle;
    }
    BridgeStatus status = WriteStatus;
    uint32_t count = WriteStatus == BridgeStatus::Ok ? length : 0;
    const auto scripted = WriteResults.find(call);
    if (scripted != WriteResults.end()) {
        status = scripted->second.first;
        // Capped at what was offered: a scripted 3 for 8 bytes is a short write, a scripted 10 for
        // 4 bytes becomes 4. Any status can go with either.
        count = std::min(length, scripted->second.second);
    }
    if (requests_.empty()) {
        requests_.emplace_back();
    }
    // Only the accepted bytes join the request, so the Responder never sees the part a short write
    // left out.
    requests_.back().insert(requests_.back().end(), data, data + count);
    *written = count;
    return status;
}

BridgeStatus FakeBridge::QueueStatus(BridgeHandle handle, uint32_t* receiveQueued) {
    const std::lock_guard lock(mutex_);
    Record("status");
    if (!IsOpenHandle(handle)) {
        return BridgeStatus::InvalidHandle;
    }
    // The answer is made at the first poll after a write, not in Write, so a request sent in
    // several writes is seen whole. answered_ is set first: a Responder that gives no reply is not
    // asked again until the next purge. It runs with mutex_ held.
    if (!answered_ && Responder && !requests_.empty() && !requests_.back().empty()) {
        answered_ = true;
        if (const auto reply = Responder(requests_.back())) {
            received_.insert(received_.end(), reply->begin(), reply->end());
        }
    }
    *receiveQueued = static_cast<uint32_t>(received_.size());
    return BridgeStatus::Ok;
}

BridgeStatus FakeBridge::Read(BridgeHandle handle, uint8_t* buffer, uint32_t length,
                              uint32_t* read) {
    const std::lock_guard lock(mutex_);
    Record("read " + std::to_string(length));
    if (!IsOpenHandle(handle)) {
        return BridgeStatus::InvalidHandle;
    }
    if (ReadStatus != BridgeStatus::Ok) {
        return ReadStatus;
    }
    // Never waits: asking for 10 bytes with 4 queued gives 4, and an empty queue gives 0, both
    // with Ok.
    const auto count = std::min<std::size_t>(length, received_.size());
    std::copy_n(received_.begin(), count, buffer);
    received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(count));
    *read = static_cast<uint32_t>(count);
    return BridgeStatus::Ok;
}

BridgeStatus FakeBridge::WaitForData(BridgeHandle handle, uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    Record("wait " + std::to_string(timeoutMs));
    if (!realTimeWait_) {
        // Unlocked first, so other threads can use the bridge while the clock sleeps.
        lock.unlock();
        clock_.SleepMs(timeoutMs);
        return BridgeStatus::Ok;
    }
    // Deliberately not woken by Close: the transport must not rely on it.
    ++waiters_;
    // Wakes AwaitWaiter, which cannot go on until the wait below releases mutex_, so by then this
    // thread is really waiting.
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [this, handle] { return !received_.empty() && IsOpenHandle(handle); });
    --waiters_;
    // Ok covers a timeout too; the caller learns from QueueStatus whether bytes came.
    return BridgeStatus::Ok;
}

BridgeStatus FakeBridge::DeviceInfo(BridgeHandle handle, std::string* serial,
                                    std::string* description) {
    const std::lock_guard lock(mutex_);
    Record("info");
    if (!IsOpenHandle(handle)) {
        return BridgeStatus::InvalidHandle;
    }
    if (InfoStatus != BridgeStatus::Ok) {
        return InfoStatus;
    }
    // Relies on Devices still holding the opened index; a test that shortens the list while a
    // device is open breaks this.
    const auto& device = Devices[open_ - kFirstHandle];
    *serial = device.Serial;
    *description = device.Description;
    return BridgeStatus::Ok;
}

Bytes TextBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace korvalin::test
