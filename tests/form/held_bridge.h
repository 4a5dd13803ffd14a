// A bridge that passes every call to another one, and that can hold a job in the middle of an
// exchange: once held, the job's request goes out but no reply is heard until the hold is let go
// or the link is closed under the job. The window's job no longer waits for the window, so a test
// that ends a job from outside (closing the window, unplugging the device) holds it first to know
// that it has not finished on its own meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "backend/bridge_backend.h"
#include "link/bridge.h"

namespace korvalin::test {

class HeldBridge final : public IBridge {
  public:
    explicit HeldBridge(IBridge& inner) : inner_(inner) {}

    // Once this many more bytes have been sent, nothing is heard: no byte is queued and a wait for
    // data takes a little real time only, so that the job's time-out, counted on a virtual
    // clock, never comes.
    void HoldAfter(uint64_t bytes);
    void Release() { holding_ = false; }
    // True once a job has waited for a reply while held.
    bool HoldsAJob() const { return heldWaits_ > 0; }

    BridgeStatus ListCount(uint32_t* count) override { return inner_.ListCount(count); }
    BridgeStatus ListDescription(uint32_t index, std::string* description) override {
        return inner_.ListDescription(index, description);
    }
    BridgeStatus ListSerial(uint32_t index, std::string* serial) override {
        return inner_.ListSerial(index, serial);
    }
    BridgeStatus Open(uint32_t index, BridgeHandle* handle) override {
        return inner_.Open(index, handle);
    }
    BridgeStatus SetTimeouts(BridgeHandle handle, uint32_t readMs, uint32_t writeMs) override {
        return inner_.SetTimeouts(handle, readMs, writeMs);
    }
    BridgeStatus Reset(BridgeHandle handle) override { return inner_.Reset(handle); }
    BridgeStatus SetLatencyTimer(BridgeHandle handle, uint8_t ms) override {
        return inner_.SetLatencyTimer(handle, ms);
    }
    BridgeStatus Close(BridgeHandle handle) override { return inner_.Close(handle); }
    BridgeStatus Purge(BridgeHandle handle, bool receive, bool transmit) override {
        return inner_.Purge(handle, receive, transmit);
    }
    BridgeStatus Write(BridgeHandle handle, const uint8_t* data, uint32_t length,
                       uint32_t* written) override;
    BridgeStatus QueueStatus(BridgeHandle handle, uint32_t* receiveQueued) override;
    BridgeStatus Read(BridgeHandle handle, uint8_t* buffer, uint32_t length,
                      uint32_t* read) override {
        return inner_.Read(handle, buffer, length, read);
    }
    BridgeStatus WaitForData(BridgeHandle handle, uint32_t timeoutMs) override;
    BridgeStatus DeviceInfo(BridgeHandle handle, std::string* serial,
                            std::string* description) override {
        return inner_.DeviceInfo(handle, serial, description);
    }
    std::string TakeOpenError() override { return inner_.TakeOpenError(); }
    std::string ListLocation(uint32_t index) override { return inner_.ListLocation(index); }
    std::string ListSlot(uint32_t index) override { return inner_.ListSlot(index); }

  private:
    IBridge& inner_;
    std::atomic<bool> armed_{false};
    std::atomic<uint64_t> toSend_{0};  // while armed: bytes still to send before the hold
    std::atomic<bool> holding_{false};
    std::atomic<uint32_t> heldWaits_{0};
};

// A backend whose bridge is another backend's, held as above; plugs and what follows a job are
// the other backend's.
class HeldBackend final : public IBridgeBackend {
  public:
    explicit HeldBackend(IBridgeBackend& inner) : inner_(inner), bridge_(inner.Bridge()) {}

    HeldBridge& Held() { return bridge_; }
    IBridge& Bridge() override { return bridge_; }
    bool WatchDeviceChanges(DeviceChangeHandler onChange, std::string* error) override {
        return inner_.WatchDeviceChanges(std::move(onChange), error);
    }
    bool AfterJob(std::string* error) override { return inner_.AfterJob(error); }

  private:
    IBridgeBackend& inner_;
    HeldBridge bridge_;
};

}  // namespace korvalin::test
