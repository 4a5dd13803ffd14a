// The pass-through bridge that keeps the reason of a failed open.
#include "app/bridge_open_watch.h"

#include <utility>

namespace korvalin {

// Forwards each bridge call to the backend and keeps the text of a failed Open or SetTimeouts for
// a later reader. Those two pass their status through NoteOpen, which on a failure asks the reason
// callback and stores its answer until TakeOpenFailure collects it. The caller still gets the
// backend's own status. The backend is held by reference, so it must outlive this object.
BridgeOpenWatch::BridgeOpenWatch(IBridge& backend, std::function<std::string()> reason)
    : backend_(backend), reason_(std::move(reason)) {}

std::string BridgeOpenWatch::TakeOpenFailure() {
    const std::lock_guard lock(mutex_);
    // Moves the text out and leaves an empty string behind under one lock, so a stored reason is
    // handed out once.
    return std::exchange(openFailure_, std::string());
}

BridgeStatus BridgeOpenWatch::NoteOpen(BridgeStatus status) {
    // Calling an empty std::function would throw, hence the second test. A later Ok does not clear
    // a reason that is still waiting.
    if (status != BridgeStatus::Ok && reason_) {
        std::string reason = reason_();
        // Locked only after the callback has returned, so a slow callback does not hold up
        // TakeOpenFailure. The newest failure replaces the stored text, even when its own reason
        // is empty.
        const std::lock_guard lock(mutex_);
        openFailure_ = std::move(reason);
    }
    return status;
}

BridgeStatus BridgeOpenWatch::ListCount(uint32_t* count) {
    return backend_.ListCount(count);
}

BridgeStatus BridgeOpenWatch::ListDescription(uint32_t index, std::string* description) {
    return backend_.ListDescription(index, description);
}

BridgeStatus BridgeOpenWatch::ListSerial(uint32_t index, std::string* serial) {
    return backend_.ListSerial(index, serial);
}

BridgeStatus BridgeOpenWatch::Open(uint32_t index, BridgeHandle* handle) {
    return NoteOpen(backend_.Open(index, handle));
}

BridgeStatus BridgeOpenWatch::SetTimeouts(BridgeHandle handle, uint32_t readMs, uint32_t writeMs) {
    return NoteOpen(backend_.SetTimeouts(handle, readMs, writeMs));
}

BridgeStatus BridgeOpenWatch::Reset(BridgeHandle handle) {
    return backend_.Reset(handle);
}

BridgeStatus BridgeOpenWatch::SetLatencyTimer(BridgeHandle handle, uint8_t ms) {
    return backend_.SetLatencyTimer(handle, ms);
}

BridgeStatus BridgeOpenWatch::Close(BridgeHandle handle) {
    return backend_.Close(handle);
}

BridgeStatus BridgeOpenWatch::Purge(BridgeHandle handle, bool receive, bool transmit) {
    return backend_.Purge(handle, receive, transmit);
}

BridgeStatus BridgeOpenWatch::Write(BridgeHandle handle, const uint8_t* data, uint32_t length,
                                    uint32_t* written) {
    return backend_.Write(handle, data, length, written);
}

BridgeStatus BridgeOpenWatch::QueueStatus(BridgeHandle handle, uint32_t* receiveQueued) {
    return backend_.QueueStatus(handle, receiveQueued);
}

BridgeStatus BridgeOpenWatch::Read(BridgeHandle handle, uint8_t* buffer, uint32_t length,
                                   uint32_t* read) {
    return backend_.Read(handle, buffer, length, read);
}

BridgeStatus BridgeOpenWatch::WaitForData(BridgeHandle handle, uint32_t timeoutMs) {
    return backend_.WaitForData(handle, timeoutMs);
}

BridgeStatus BridgeOpenWatch::DeviceInfo(BridgeHandle handle, std::string* serial,
                                         std::string* description) {
    return backend_.DeviceInfo(handle, serial, description);
}

}  // namespace korvalin
