// The bridge through the vendor's D2XX library (FTD2XX.DLL on Windows, libftd2xx.so on Linux): each
// bridge call is the library call of the same meaning.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "bridge/d2xx_data_wait.h"
#include "bridge/d2xx_library.h"
#include "link/bridge.h"

namespace korvalin {

class D2xxBridge final : public IBridge {
  public:
    // The library stays loaded as long as the bridge lives.
    explicit D2xxBridge(std::unique_ptr<D2xxLibrary> library);
    ~D2xxBridge() override;  // closes what is still open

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

    std::string TakeOpenError() override;
    // The device's location id from the library's device information list (LocId, which names
    // the USB port), as LocationIdText writes it; empty when the library gives none (0) or lacks
    // the calls.
    std::string ListSlot(uint32_t index) override;

  private:
    BridgeStatus ListText(uint32_t index, d2xx::Dword which, std::string* text);
    D2xxDataWait* WaitOf(BridgeHandle handle);

    std::unique_ptr<D2xxLibrary> library_;
    const d2xx::Api& api_;
    std::mutex
        mutex_;  // guards what follows: devices may be opened and closed from several threads
    std::map<BridgeHandle, std::unique_ptr<D2xxDataWait>> waits_;
    std::string openError_;
};

// The library's status as a bridge status: the numbers the two share are kept, any other is
// OtherError.
BridgeStatus ToBridgeStatus(d2xx::Status status);

// A location id as a slot: 0x and upper-case hexadecimal digits, e.g. 0x2141.
std::string LocationIdText(uint32_t locationId);

}  // namespace korvalin
