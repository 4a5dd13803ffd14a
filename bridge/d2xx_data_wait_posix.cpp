// The data-arrived wait on Linux: FT_GetStatus asked every millisecond until bytes are queued.
#include <chrono>
#include <thread>

#include "bridge/d2xx_data_wait.h"

namespace korvalin {

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(1);
}

D2xxDataWait::D2xxDataWait(const d2xx::Api& api, d2xx::Handle handle)
    : api_(api), handle_(handle) {}

D2xxDataWait::~D2xxDataWait() = default;

void D2xxDataWait::Wait(uint32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!AnyQueued() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace korvalin
