// A bridge that passes every call on to the backend and remembers why the last open failed, so
// that the window can log what the system said.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "link/bridge.h"

namespace korvalin {

class BridgeOpenWatch final : public IBridge {
  public:
    // reason tells what the backend said about its latest failure; null or empty: nothing.
    BridgeOpenWatch(IBridge& backend, std::function<std::string()> reason);

    // Why an open (or setting its time-outs) failed since the last call, and forgets it; empty
    // when none failed or the backend gave no reason.
    std::string TakeOpenFailure();

    BridgeStatus ListCount(uint32_t* count) override;
    BridgeStatus ListDescription(uint32_t index, std::string* description) override;
    BridgeStatus ListSerial(uint32_t index, std::string* serial) override;
    BridgeStatus Open(uint32_t index, BridgeHandle* handle) override;
    BridgeStatus SetTimeouts(BridgeHandle handle, uint32_t readMs, uint32_t writeMs) override;
    BridgeStatus Reset(BridgeHandle handle) override;
    BridgeStatus SetLatencyTimer(BridgeHandle handle, uint8_t ms) override;
    BridgeStatus Close(BridgeHandle handle) override;
    BridgeStatus Purge(BridgeHandle handle, bool receive, bool transmit) override;
    BridgeStatus Write(BridgeHandle handle, const uint8_t* data, uint32_t length,
                       uint32_t* written) override;
    BridgeStatus QueueStatus(BridgeHandle handle, uint32_t* receiveQueued) override;
    BridgeStatus Read(BridgeHandle handle, uint8_t* buffer, uint32_t length,
                      uint32_t* read) override;
    BridgeStatus WaitForData(BridgeHandle handle, uint32_t timeoutMs) override;
    BridgeStatus DeviceInfo(BridgeHandle handle, std::string* serial,
                            std::string* description) override;

  private:
    BridgeStatus NoteOpen(BridgeStatus status);

    IBridge& backend_;
    std::function<std::string()> reason_;
    std::mutex mutex_;  // guards openFailure_
    std::string openFailure_;
};

}  // namespace korvalin
