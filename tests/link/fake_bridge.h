// A scripted bridge for the link tests: listed devices, per-call failures, a responder that
// answers each request, and a record of every call made.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/bridge.h"
#include "link/clock.h"

namespace korvalin::test {

struct FakeDevice {
    std::string Description;
    std::string Serial;
};

using Bytes = std::vector<uint8_t>;

class FakeBridge final : public IBridge {
  public:
    // Waits for data pass on clock; with realTimeWait they block on a real condition variable
    // instead (for the tests that use several threads).
    explicit FakeBridge(IClock& clock, bool realTimeWait = false)
        : clock_(clock), realTimeWait_(realTimeWait) {}

    // --- The script; set before the calls start.
    std::vector<FakeDevice> Devices;
    BridgeStatus CountStatus = BridgeStatus::Ok;
    std::map<uint32_t, BridgeStatus> DescriptionStatus;  // by index; Ok when absent
    std::map<uint32_t, BridgeStatus> SerialStatus;       // by index; Ok when absent
    BridgeStatus OpenStatus = BridgeStatus::Ok;
    // The list as it stands from the first open on: a device unplugged between a listing and
    // the open that follows it.
    std::optional<std::vector<FakeDevice>> DevicesFromFirstOpen;
    BridgeStatus TimeoutsStatus = BridgeStatus::Ok;
    // What a failed open (OpenStatus or TimeoutsStatus) says through TakeOpenError.
    std::string OpenError;
    BridgeStatus LatencyStatus = BridgeStatus::Ok;
    BridgeStatus InfoStatus = BridgeStatus::Ok;
    // Every write's status unless WriteResults names the call.
    BridgeStatus WriteStatus = BridgeStatus::Ok;
    // Per write call (counted from 0 over the bridge's life): the status and the count reported.
    std::map<uint32_t, std::pair<BridgeStatus, uint32_t>> WriteResults;
    BridgeStatus ReadStatus = BridgeStatus::Ok;
    // Answers the bytes written since the last purge, once, when the queue is first asked about;
    // nullopt: no answer.
    std::function<std::optional<Bytes>(const Bytes& request)> Responder;

    // --- What happened.
    std::vector<std::string> Calls() const;
    // Each packet written: the bytes written between two purges.
    std::vector<Bytes> Requests() const;
    uint32_t Queued() const;
    // A Close or Reset came while a WaitForData was under way.
    bool ClosedDuringWait() const;
    // Blocks until some thread is inside WaitForData (real-time waits only).
    void AwaitWaiter();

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

  private:
    static constexpr BridgeHandle kFirstHandle = 100;
    bool IsOpenHandle(BridgeHandle handle) const;
    void Record(std::string call) { calls_.push_back(std::move(call)); }

    IClock& clock_;
    const bool realTimeWait_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::vector<Bytes> requests_;
    Bytes received_;
    bool answered_ = false;
    BridgeHandle open_ = kNoBridgeHandle;
    uint32_t writes_ = 0;
    uint32_t waiters_ = 0;
    bool closedDuringWait_ = false;
    std::string openError_;
};

// A text as bytes.
Bytes TextBytes(const std::string& text);

}  // namespace korvalin::test
