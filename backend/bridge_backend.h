// The bridge backend of a run, chosen once at start: the bridge it hands out, the device-change
// events it raises and what follows a job. Front ends (the window, the benchmark, a command-line
// writer) know this seam only, never which backend is behind it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "link/bridge.h"

namespace korvalin {

// The device-change code of a plug or an unplug: the device search re-arms on it.
inline constexpr int kDeviceNodesChanged = 7;

// Receives device-change codes. It may be called on any thread, also inside a bridge call of
// another thread, so it only hands the event on (the window queues it to its own thread).
using DeviceChangeHandler = std::function<void(int code)>;

class IBridgeBackend {
  public:
    virtual ~IBridgeBackend() = default;

    // The bridge of this backend; it lives as long as the backend.
    virtual IBridge& Bridge() = 0;

    // From now on onChange hears every plug and unplug; null stops the events. False, with why
    // for one log line, when this backend cannot hear them: only searches find devices then.
    virtual bool WatchDeviceChanges(DeviceChangeHandler onChange, std::string* error) = 0;

    // What follows a job and the end of a run (the simulated bench saves its flash files); false
    // with why when that failed.
    virtual bool AfterJob(std::string* error) = 0;
};

enum class BackendKind {
    SimulatedBench,  // the simulated devices described by KORVALIN_SIM (or the default one)
    LinuxTty,        // the kernel's ftdi_sio ttys, plugs and unplugs heard through udev
    D2xx,            // the vendor's D2XX library loaded at run time (FTD2XX.DLL, libftd2xx.so)
};

// The kind that talks to real bridges on this system: LinuxTty on Linux, D2xx on Windows.
BackendKind SystemBridgeKind();

// The backend of this kind on the real clock; null with why (a malformed bench file, naming its
// line; a vendor library that cannot be loaded, naming it) when it cannot be had.
std::unique_ptr<IBridgeBackend> MakeBackend(BackendKind kind, std::string* error);

}  // namespace korvalin
