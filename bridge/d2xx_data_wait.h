// The "data arrived" wait of one open D2XX device. On Windows the library sets an event of ours
// (FT_SetEventNotification with a CreateEvent handle) when a character arrives; on Linux the vendor
// library wants a pthread condition and mutex pair of its own layout instead, so the wait there
// asks FT_GetStatus every millisecond (d2xx_data_wait_windows.cpp, d2xx_data_wait_posix.cpp).
#pragma once

#include <cstdint>
#include <memory>

#include "bridge/d2xx_api.h"

namespace korvalin {

class D2xxDataWait {
  public:
    // Sets the wait up for the open device; it lives no longer than the device stays open.
    D2xxDataWait(const d2xx::Api& api, d2xx::Handle handle);
    ~D2xxDataWait();
    D2xxDataWait(const D2xxDataWait&) = delete;
    D2xxDataWait& operator=(const D2xxDataWait&) = delete;

    // Returns once received bytes are queued, the library reports a failure, or timeoutMs has
    // passed.
    void Wait(uint32_t timeoutMs);

  private:
    // Received bytes queued now; false when the library refuses to say.
    bool AnyQueued();

    const d2xx::Api& api_;
    d2xx::Handle handle_;
    void* event_ = nullptr;  // the Windows event the library sets; null when polling
};

}  // namespace korvalin
