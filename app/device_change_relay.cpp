// The device-change relay: a queued call to the window while it exists.
#include "app/device_change_relay.h"

#include <QMetaObject>
#include <QObject>
#include <mutex>
#include <utility>

namespace korvalin {

struct DeviceChangeRelay::Shared {
    std::mutex mutex;  // held while posting, so the receiver cannot go away in between
    QObject* receiver = nullptr;
    DeviceChangeHandler deliver;
};

DeviceChangeRelay::DeviceChangeRelay(QObject* receiver, DeviceChangeHandler deliver)
    : shared_(std::make_shared<Shared>()) {
    shared_->receiver = receiver;
    shared_->deliver = std::move(deliver);
}

DeviceChangeRelay::~DeviceChangeRelay() {
    const std::lock_guard lock(shared_->mutex);
    shared_->receiver = nullptr;
}

DeviceChangeHandler DeviceChangeRelay::Listener() const {
    return [shared = shared_](int code) {
        const std::lock_guard lock(shared->mutex);
        if (shared->receiver != nullptr) {
            // A call queued to a receiver that is destroyed before it runs is dropped with it.
            QMetaObject::invokeMethod(
                shared->receiver, [deliver = shared->deliver, code] { deliver(code); },
                Qt::QueuedConnection);
        }
    };
}

}  // namespace korvalin
