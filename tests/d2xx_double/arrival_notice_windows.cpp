// Arrival events in the Windows form of the test double: SetEvent whenever the queue grows.
#include <windows.h>

#include <chrono>

#include "tests/d2xx_double/arrival_notice.h"

namespace korvalin::test {

namespace {
constexpr uint32_t kWatchSliceMs = 10;  // how soon a stop is noticed
}

std::unique_ptr<ArrivalNotice> ArrivalNotice::Start(IBridge& bridge, BridgeHandle handle,
                                                    void* event) {
    std::unique_ptr<ArrivalNotice> notice(new ArrivalNotice(bridge, handle, event));
    notice->thread_ = std::thread([raw = notice.get()] { raw->Watch(); });
    return notice;
}

ArrivalNotice::ArrivalNotice(IBridge& bridge, BridgeHandle handle, void* event)
    : bridge_(bridge), handle_(handle), event_(event) {}

ArrivalNotice::~ArrivalNotice() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ArrivalNotice::Watch() {
    uint32_t before = 0;
    while (!stopping_) {
        bridge_.WaitForData(handle_, kWatchSliceMs);
        uint32_t queued = 0;
        bridge_.QueueStatus(handle_, &queued);
        if (queued > before) {
            ::SetEvent(static_cast<HANDLE>(event_));
        }
        if (queued > 0) {
            ::Sleep(1);  // bytes wait to be read: look again shortly, without spinning
        }
        before = queued;
    }
}

}  // namespace korvalin::test
