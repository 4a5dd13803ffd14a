// Bridge calls as D2XX library calls: handles are the library's own, texts come from its buffers.
#include "bridge/d2xx_bridge.h"

#include <array>
#include <cstdio>
#include <utility>

#include "text/render.h"

namespace korvalin {

namespace {

// Carries out each bridge call by calling the matching entry of the loaded library's table, then
// translating the numeric result with ToBridgeStatus. Open is the entry point: the handle it
// yields is the library's own pointer in integer form, and ToLibrary turns it back for each later
// call. Open also creates a data wait per handle in waits_, which WaitForData looks up and Close
// removes. Failure texts from Open and SetTimeouts collect in openError_ until TakeOpenError
// fetches them. The mutex covers those two members, so most library calls run without it.
d2xx::Handle ToLibrary(BridgeHandle handle) {
    return reinterpret_cast<d2xx::Handle>(handle);
}

// What an open that ended in this status says; the texts name the library's call.
std::string OpenFailureText(d2xx::Status status) {
    switch (status) {
        case 2:
            return OperatorText(TextId::D2xxNoSuchDevice);
        case 3:  // what the driver answers a second opener, among other refusals
            return OperatorText(TextId::D2xxDeviceNotOpened);
        default:
            // Also reached with 0, when the library reports success but yields no handle; the text
            // then carries "0".
            return OperatorText(TextId::D2xxOpenFailed, {std::to_string(status)});
    }
}

}  // namespace

std::string LocationIdText(uint32_t locationId) {
    // Ten characters and the terminator are the most this needs: 0x and eight digits. Leading
    // zeros are not written, so 26 becomes 0x1A.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(locationId));
    return text;
}

BridgeStatus ToBridgeStatus(d2xx::Status status) {
    // Status is an unsigned long, 64 bits wide on 64-bit Linux; the cast compares the low 32 bits
    // only. 5 has no case of its own and becomes OtherError.
    switch (static_cast<uint32_t>(status)) {
        case 0:
            return BridgeStatus::Ok;
        case 1:
            return BridgeStatus::InvalidHandle;
        case 2:
            return BridgeStatus::DeviceNotFound;
        case 3:
            return BridgeStatus::DeviceNotOpened;
        case 4:
            return BridgeStatus::IoError;
        case 6:
            return BridgeStatus::InvalidParameter;
        default:
            return BridgeStatus::OtherError;
    }
}

// api_ refers to the table inside the library object, so it is read through library_, the
// parameter being empty after the move. This relies on library_ being declared before api_, and on
// a library that is not null.
D2xxBridge::D2xxBridge(std::unique_ptr<D2xxLibrary> library)
    : library_(std::move(library)), api_(library_->Calls()) {}

// An entry stays in waits_ from a successful Open until Close, so the map doubles as the list of
// open devices. The members outlive this body, which keeps the library loaded for these last
// calls.
D2xxBridge::~D2xxBridge() {
    const std::lock_guard lock(mutex_);
    for (auto& [handle, wait] : waits_) {
        wait.reset();
        api_.Close(ToLibrary(handle));
    }
}

BridgeStatus D2xxBridge::ListCount(uint32_t* count) {
    if (count == nullptr) {
        return BridgeStatus::InvalidParameter;
    }
    // Counted into a local, so the caller's value stays untouched when the call fails.
    d2xx::Dword listed = 0;
    const d2xx::Status status = api_.ListDevices(&listed, nullptr, d2xx::kListNumberOnly);
    if (status == d2xx::kOk) {
        *count = listed;
    }
    return ToBridgeStatus(status);
}

BridgeStatus D2xxBridge::ListText(uint32_t index, d2xx::Dword which, std::string* text) {
    if (text == nullptr) {
        return BridgeStatus::InvalidParameter;
    }
    // Zero-filled, and handed to ListedText at its full 64 characters, whatever length the library
    // wrote. On failure the caller's text is left as it was.
    std::array<char, d2xx::kListedTextSize> buffer{};
    // With kListByIndex the first argument is the index itself, not a pointer to it.
    const d2xx::Status status = api_.ListDevices(reinterpret_cast<void*>(uintptr_t{index}),
                                                 buffer.data(), d2xx::kListByIndex | which);
    if (status == d2xx::kOk) {
        *text = ListedText(std::string(buffer.data(), buffer.size()));
    }
    return ToBridgeStatus(status);
}

BridgeStatus D2xxBridge::ListDescription(uint32_t index, std::string* description) {
    return ListText(index, d2xx::kOpenByDescription, description);
}

BridgeStatus D2xxBridge::ListSerial(uint32_t index, std::string* serial) {
    return ListText(index, d2xx::kOpenBySerialNumber, serial);
}

std::string D2xxBridge::ListSlot(uint32_t index) {
    if (api_.CreateDeviceInfoList == nullptr || api_.GetDeviceInfoDetail == nullptr) {
        return {};
    }
    // The detail call reads the list built last, so the list is rebuilt for each query. With a
    // count of 2, indexes 0 and 1 pass and 2 gives an empty slot.
    d2xx::Dword count = 0;
    if (api_.CreateDeviceInfoList(&count) != d2xx::kOk || index >= count) {
        return {};
    }
    // The library fills all of these; only the location is used.
    d2xx::Dword flags = 0;
    d2xx::Dword type = 0;
    d2xx::Dword id = 0;
    d2xx::Dword location = 0;
    std::array<char, d2xx::kSerialTextSize> serial{};
    std::array<char, d2xx::kDescriptionTextSize> description{};
    d2xx::Handle handle = nullptr;
    if (api_.GetDeviceInfoDetail(index, &flags, &type, &id, &location, serial.data(),
                                 description.data(), &handle) != d2xx::kOk ||
        location == 0) {
        return {};
    }
    return LocationIdText(location);
}

BridgeStatus D2xxBridge::Open(uint32_t index, BridgeHandle* handle) {
    if (handle == nullptr) {
        return BridgeStatus::InvalidParameter;
    }
    d2xx::Handle opened = nullptr;
    const d2xx::Status status = api_.Open(static_cast<int>(index), &opened);
    // Taken after the library call, so a slow open does not hold up other threads that need the
    // map or the error text.
    const std::lock_guard lock(mutex_);
    // Success without a handle counts as a failure too: OtherError, with nothing entered in waits_
    // and the caller's handle unchanged.
    if (status != d2xx::kOk || opened == nullptr) {
        openError_ = OpenFailureText(status);
        return status == d2xx::kOk ? BridgeStatus::OtherError : ToBridgeStatus(status);
    }
    *handle = reinterpret_cast<BridgeHandle>(opened);
    // The wait is set up while the device is open and before the caller learns of the handle, so
    // WaitForData finds it from the start.
    waits_[*handle] = std::make_unique<D2xxDataWait>(api_, opened);
    return BridgeStatus::Ok;
}

BridgeStatus D2xxBridge::SetTimeouts(BridgeHandle handle, uint32_t readMs, uint32_t writeMs) {
    const d2xx::Status status = api_.SetTimeouts(ToLibrary(handle), readMs, writeMs);
    // The device stays open after this failure; its handle remains in waits_ until Close or the
    // destructor. The text shares openError_ with Open, and the later failure replaces the
    // earlier.
    if (status != d2xx::kOk) {
        const std::lock_guard lock(mutex_);
        openError_ = OperatorText(TextId::D2xxSetTimeoutsFailed, {std::to_string(status)});
    }
    return ToBridgeStatus(status);
}

BridgeStatus D2xxBridge::Reset(BridgeHandle handle) {
    return ToBridgeStatus(api_.ResetDevice(ToLibrary(handle)));
}

BridgeStatus D2xxBridge::SetLatencyTimer(BridgeHandle handle, uint8_t ms) {
    return ToBridgeStatus(api_.SetLatencyTimer(ToLibrary(handle), ms));
}

BridgeStatus D2xxBridge::Close(BridgeHandle handle) {
    const d2xx::Status status = api_.Close(ToLibrary(handle));
    const std::lock_guard lock(mutex_);
    waits_.erase(handle);  // after the close: the library no longer sets its event
    return ToBridgeStatus(status);
}

BridgeStatus D2xxBridge::Purge(BridgeHandle handle, bool receive, bool transmit) {
    // Both flags give mask 3, receive alone 1, transmit alone 2.
    const d2xx::Dword mask =
        (receive ? d2xx::kPurgeReceive : 0) | (transmit ? d2xx::kPurgeTransmit : 0);
    return ToBridgeStatus(api_.Purge(ToLibrary(handle), mask));
}

BridgeStatus D2xxBridge::Write(BridgeHandle handle, const uint8_t* data, uint32_t length,
                               uint32_t* written) {
    // Starts at 0 and is passed on whatever the status. Ok can come with fewer bytes than length
    // when the write timeout runs out, so the count matters as well.
    d2xx::Dword done = 0;
    // The library's parameter is not const, but it only reads the buffer.
    const d2xx::Status status =
        api_.Write(ToLibrary(handle), const_cast<uint8_t*>(data), length, &done);
    if (written != nullptr) {
        *written = done;
    }
    return ToBridgeStatus(status);
}

BridgeStatus D2xxBridge::QueueStatus(BridgeHandle handle, uint32_t* receiveQueued) {
    d2xx::Dword receive = 0;
    d2xx::Dword transmit = 0;
    d2xx::Dword events = 0;
    const d2xx::Status status = api_.GetStatus(ToLibrary(handle), &receive, &transmit, &events);
    // A failed query reports 0 queued bytes, so only the status tells it from an empty queue.
    if (receiveQueued != nullptr) {
        *receiveQueued = status == d2xx::kOk ? receive : 0;
    }
    return ToBridgeStatus(status);
}

BridgeStatus D2xxBridge::Read(BridgeHandle handle, uint8_t* buffer, uint32_t length,
                              uint32_t* read) {
    // As in Write, the count is reported even on failure, and a read timeout can end an Ok call
    // short of length.
    d2xx::Dword done = 0;
    const d2xx::Status status = api_.Read(ToLibrary(handle), buffer, length, &done);
    if (read != nullptr) {
        *read = done;
    }
    return ToBridgeStatus(status);
}

D2xxDataWait* D2xxBridge::WaitOf(BridgeHandle handle) {
    // Held for the lookup only. The map owns each wait through a pointer, so opening or closing
    // other devices does not move or destroy the one returned.
    const std::lock_guard lock(mutex_);
    const auto found = waits_.find(handle);
    return found == waits_.end() ? nullptr : found->second.get();
}

BridgeStatus D2xxBridge::WaitForData(BridgeHandle handle, uint32_t timeoutMs) {
    // The transport never closes a handle while a wait on it is under way, so the wait outlives
    // this call.
    if (D2xxDataWait* wait = WaitOf(handle); wait != nullptr) {
        // Runs without the mutex, so a long wait does not block Open or Close of other devices. Ok
        // says nothing about data: a timeout, a library failure and a handle without a wait all
        // end here alike, the last at once.
        wait->Wait(timeoutMs);
    }
    return BridgeStatus::Ok;
}

BridgeStatus D2xxBridge::DeviceInfo(BridgeHandle handle, std::string* serial,
                                    std::string* description) {
    unsigned long type = 0;
    d2xx::Dword id = 0;
    std::array<char, d2xx::kSerialTextSize> serialText{};
    std::array<char, d2xx::kDescriptionTextSize> descriptionText{};
    const d2xx::Status status = api_.GetDeviceInfo(ToLibrary(handle), &type, &id, serialText.data(),
                                                   descriptionText.data(), nullptr);
    // Either output may be null when the caller wants just the other; on failure neither is
    // written.
    if (status == d2xx::kOk) {
        if (serial != nullptr) {
            *serial = ListedText(std::string(serialText.data(), serialText.size()));
        }
        if (description != nullptr) {
            *description = ListedText(std::string(descriptionText.data(), descriptionText.size()));
        }
    }
    return ToBridgeStatus(status);
}

std::string D2xxBridge::TakeOpenError() {
    const std::lock_guard lock(mutex_);
    // Empties the stored text as it hands it out, so a second call without a new failure returns
    // an empty string.
    return std::exchange(openError_, std::string());
}

}  // namespace korvalin
