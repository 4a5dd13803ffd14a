// The data-arrived wait on Windows: an auto-reset event that the library sets when a character
// arrives. Bytes already queued end the wait at once; an event set for bytes that were read since
// only makes one wait return early, which the caller handles as any early return.
#include <windows.h>

#include "bridge/d2xx_data_wait.h"

namespace korvalin {

D2xxDataWait::D2xxDataWait(const d2xx::Api& api, d2xx::Handle handle) : api_(api), handle_(handle) {
    HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event != nullptr &&
        api_.SetEventNotification(handle_, d2xx::kEventReceivedCharacter, event) == d2xx::kOk) {
        event_ = event;
    } else if (event != nullptr) {
        ::CloseHandle(event);  // the wait sleeps a millisecond between questions instead
    }
}

D2xxDataWait::~D2xxDataWait() {
    if (event_ != nullptr) {
        ::CloseHandle(static_cast<HANDLE>(event_));
    }
}

void D2xxDataWait::Wait(uint32_t timeoutMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while (!AnyQueued()) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) {
            return;
        }
        const auto left = static_cast<DWORD>(deadline - now);
        if (event_ == nullptr) {
            ::Sleep(1);
        } else if (::WaitForSingleObject(static_cast<HANDLE>(event_), left) != WAIT_OBJECT_0) {
            return;
        }
    }
}

}  // namespace korvalin
