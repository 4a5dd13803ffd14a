// Carries device-change events raised on any thread (the backend's plugs and unplugs) to the
// window's thread, for as long as the window exists.
#pragma once

#include <functional>
#include <memory>

#include "backend/bridge_backend.h"

class QObject;

namespace korvalin {

class DeviceChangeRelay {
  public:
    // deliver runs on receiver's thread with the event's code, queued behind what is already
    // waiting there.
    DeviceChangeRelay(QObject* receiver, DeviceChangeHandler deliver);
    // Detaches: listeners handed out before do nothing from here on.
    ~DeviceChangeRelay();
    DeviceChangeRelay(const DeviceChangeRelay&) = delete;
    DeviceChangeRelay& operator=(const DeviceChangeRelay&) = delete;

    // A listener that may be called from any thread, also after the relay is gone.
    DeviceChangeHandler Listener() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace korvalin
