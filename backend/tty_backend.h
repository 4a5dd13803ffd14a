// The Linux backend: the kernel's ftdi_sio ttys as the bridge, udev's plugs and unplugs as the
// device-change events; nothing follows a job.
#pragma once

#include "backend/bridge_backend.h"
#include "backend/udev_monitor.h"
#include "bridge/tty_bridge.h"
#include "link/trace.h"

namespace korvalin {

class TtyBackend final : public IBridgeBackend {
  public:
    IBridge& Bridge() override { return bridge_; }
    // The events come from the udev monitor's thread.
    bool WatchDeviceChanges(DeviceChangeHandler onChange, std::string* error) override;
    bool AfterJob(std::string* /*error*/) override { return true; }

  private:
    TtyBridge bridge_{EnvironmentTrace()};  // records the latency timer it sets on open
    UdevMonitor monitor_;                   // stopped before the bridge goes
};

}  // namespace korvalin
