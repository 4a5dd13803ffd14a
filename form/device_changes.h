// Carries device-change events raised on any thread (the backend's plugs and unplugs) to the
// window's thread, for as long as the model exists.
#pragma once

#include <functional>
#include <memory>

#include "backend/bridge_backend.h"

namespace korvalin {

class IFormHost;

class FormDeviceChanges {
  public:
    // deliver runs on the window's thread (through host.Post) with the event's code, queued behind
    // what is already waiting there.
    FormDeviceChanges(IFormHost& host, DeviceChangeHandler deliver);
    // Detaches: listeners handed out before do nothing from here on.
    ~FormDeviceChanges();
    FormDeviceChanges(const FormDeviceChanges&) = delete;
    FormDeviceChanges& operator=(const FormDeviceChanges&) = delete;

    // A listener that may be called from any thread, also after this object is gone.
    DeviceChangeHandler Listener() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace korvalin
