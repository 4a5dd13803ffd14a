// How the test double of the D2XX library sets the caller's event when bytes arrive: a thread that
// watches the simulated device's queue and sets the Windows event whenever it grows
// (arrival_notice_windows.cpp). On Linux the vendor library takes a pthread condition pair, which
// the tool does not ask for, so there is none (arrival_notice_posix.cpp).
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "link/bridge.h"

namespace korvalin::test {

class ArrivalNotice {
  public:
    // Starts setting event for arrivals on handle; null where events are not supported.
    static std::unique_ptr<ArrivalNotice> Start(IBridge& bridge, BridgeHandle handle, void* event);
    ~ArrivalNotice();  // stops and joins the thread
    ArrivalNotice(const ArrivalNotice&) = delete;
    ArrivalNotice& operator=(const ArrivalNotice&) = delete;

  private:
    ArrivalNotice(IBridge& bridge, BridgeHandle handle, void* event);
    void Watch();

    IBridge& bridge_;
    BridgeHandle handle_;
    void* event_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace korvalin::test
