// Carries device-change events raised on any thread (the simulated bench's plug and unplug) to the
// window's thread, for as long as the window exists.
#pragma once

#include <functional>
#include <memory>

class QObject;

namespace korvalin {

class DeviceChangeRelay {
  public:
    // deliver runs on receiver's thread, queued behind what is already waiting there.
    DeviceChangeRelay(QObject* receiver, std::function<void()> deliver);
    // Detaches: listeners handed out before do nothing from here on.
    ~DeviceChangeRelay();
    DeviceChangeRelay(const DeviceChangeRelay&) = delete;
    DeviceChangeRelay& operator=(const DeviceChangeRelay&) = delete;

    // A listener that may be called from any thread, also after the relay is gone.
    std::function<void()> Listener() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace korvalin
