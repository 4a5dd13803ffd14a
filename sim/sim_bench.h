// The bench of simulated devices, as a bridge backend: lists, opens and talks to them like the
// bridge library does, with reply latency and the bridge's latency timer on an injected clock,
// plug and unplug.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/bridge.h"
#include "link/clock.h"
#include "sim/bridge_model.h"
#include "sim/device_lock.h"
#include "sim/sim_device.h"

namespace korvalin {

// Every call is safe from any thread. WaitForData blocks on a condition variable when the clock is
// the real steady clock; on any other clock (a virtual one in tests) it sleeps on that clock to the
// time the next reply is due, so long waits cost nothing. On the handle of an unplugged device
// every call fails at once except WaitForData, which waits out its time-out (or the close) and then
// fails: nothing can arrive, and returning at once would make a polling receive loop spin.
// The flash as its file holds it after a load or a save: as many bytes as the file has (a shorter
// file leaves the rest of the flash as it was), all of them when there is no file.
std::vector<uint8_t> FlashAsSaved(const std::string& path, std::span<const uint8_t> flash);

class SimBench final : public IBridge {
  public:
    // What the tool asks for on open: 1 ms, what the tty backend's low-latency flag gives.
    static constexpr uint8_t kLatencyTimerOnOpenMs = 1;

    explicit SimBench(IClock& clock);
    ~SimBench() override;
    SimBench(const SimBench&) = delete;
    SimBench& operator=(const SimBench&) = delete;

    // Replaces every device by these, plugged in as their Plugged says, with their flash files
    // loaded when present.
    bool Load(const std::vector<SimDeviceConfig>& devices, std::string* error);
    // Adds a device, plugged in as its Plugged says; false when its flash file cannot be loaded or
    // its serial is taken.
    bool AddDevice(const SimDeviceConfig& config, std::string* error = nullptr);

    // Follows an edit of the bench file; devices are known by their serial. A device whose Plugged
    // turned to false is unplugged, to true plugged (in its boot loader when it was told to start
    // it, otherwise in the mode its keys name); a device new to the file is added, plugged as its
    // key says; a device gone from the file is unplugged. A device's other keys take effect at its
    // next plug. Flash stays in memory across all of this; devices keep their places in the list,
    // new ones come last. Nothing changes when a new device's flash file cannot be loaded (false
    // with why). One device-change call per device plugged or unplugged.
    bool Update(const std::vector<SimDeviceConfig>& devices, std::string* error = nullptr);

    // The device vanishes from the lists and every call on its open handle fails; false when no
    // plugged-in device has this serial.
    bool Unplug(const std::string& serial);
    // The device comes back, in its boot loader when it was told to start it, with the keys of the
    // last Update.
    bool Plug(const std::string& serial);
    // Called after every plug and unplug (and after AddDevice and Load), on the thread that caused
    // it, with no lock held; its backend turns it into the device-change event.
    void SetDeviceChangeListener(std::function<void()> onDeviceChange);

    // Runs inspect on the device with this serial under the bench's lock; false when there is none.
    bool Inspect(const std::string& serial, const std::function<void(const SimDevice&)>& inspect);
    // A copy of the device's flash; empty when there is no such device.
    std::vector<uint8_t> ReadFlash(const std::string& serial);
    // Writes every device's flash to its flash file, if it has one; false with the first error.
    bool SaveFlash(std::string* error = nullptr);

    // The latency timer this backend asks for on every open, as the tty backend asks for low
    // latency; nullopt leaves each device's own default in force (the bench file's
    // latency_timer).
    void SetLatencyTimerOnOpen(std::optional<uint8_t> ms);

    // The reply delays the devices modelled so far, summed over every reply scheduled, with the
    // time each reply takes to enter the bridge (for the benchmark's floor: what the job could not
    // have gone faster than). The bridge's latency timer is not in it.
    uint64_t ModelledDelayMs() const { return modelledDelayMs_.load(); }

    BridgeStatus ListCount(uint32_t* count) override;
    BridgeStatus ListDescription(uint32_t index, std::string* description) override;
    BridgeStatus ListSerial(uint32_t index, std::string* serial) override;
    BridgeStatus Open(uint32_t index, BridgeHandle* handle) override;
    BridgeStatus SetTimeouts(BridgeHandle handle, uint32_t readMs, uint32_t writeMs) override;
    BridgeStatus Reset(BridgeHandle handle) override;
    // Honoured for 1 to 255 ms; 0 is refused.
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
    // Why the last open failed: the device is open in another program.
    std::string TakeOpenError() override;
    // The device's port, as its keys named it at its last plug.
    std::string ListSlot(uint32_t index) override;

  private:
    // A device on the bench, plugged in or not.
    struct Slot {
        explicit Slot(const SimDeviceConfig& config)
            : Device(config), Attached(config.Plugged), FilePlugged(config.Plugged) {}
        SimDevice Device;
        bool Attached = true;
        BridgeHandle OpenHandle = kNoBridgeHandle;
        bool InFile = true;                       // named by the bench file as last read
        bool FilePlugged = true;                  // its plugged key as last read
        std::optional<SimDeviceConfig> NextKeys;  // what the last Update said, for the next plug
        // Held while a handle is open: the device's flash file is its memory, shared with every
        // other process on the same bench, and one process at a time may use it.
        std::unique_ptr<DeviceLock> Lock;
        // The flash as last read from or written to its file: what differs is this bench's own
        // change, to be saved; what does not is not saved over the file.
        std::vector<uint8_t> SavedFlash;
    };
    // Reply bytes the device is about to write, from DueMs on.
    struct Arrival {
        uint32_t DueMs = 0;
        std::vector<uint8_t> Bytes;
    };
    // An open handle.
    struct Link {
        Link(Slot* owner, uint32_t nowMs);
        Slot* Owner = nullptr;
        bool Gone = false;              // the device was unplugged while open
        bool UnplugAfterReply = false;  // the device goes once the current reply is read
        // With realistic latency, bytes pass the bridge's buffer and latency timer; otherwise they
        // are readable as soon as the device writes them.
        bool Buffered = false;
        BridgeModel Bridge;
        std::deque<Arrival> Arrivals;  // not yet written by the device, by due time
        std::deque<uint8_t> Received;  // on the host and not yet read
    };

    Slot* FindSlot(const std::string& serial);
    Slot* AttachedAt(uint32_t index);
    Link* FindLink(BridgeHandle handle);
    // The link of handle when its device is still there; status says why not otherwise. A call
    // that begins an exchange first carries out an unplug that waited for the last one to end
    // (and sets *changed).
    Link* UsableLink(BridgeHandle handle, bool beginsExchange, BridgeStatus* status, bool* changed);
    void Schedule(Link& link, std::vector<uint8_t> bytes, uint32_t dueMs);
    void Deliver(Link& link);  // moves the bytes that are due into the receive queue
    // The tick at which the next bytes may become readable, if any are on their way.
    static std::optional<uint32_t> NextDueMs(const Link& link);
    void Disconnect(Slot& slot);
    void PowerUp(Slot& slot, bool asConfigured);
    // One device of an Update; true when it was plugged or unplugged.
    bool Follow(Slot& slot, const SimDeviceConfig& keys);
    // Takes the device's lock and adopts its flash file's content, which another process may
    // have written since; false (openError_ set) when another process has the device open.
    bool TakeDevice(Slot& slot);
    // Saves the flash to its file when it changed since the file was last read or written, and
    // lets go of the device's lock.
    void LetGoOfDevice(Slot& slot);
    static bool SaveChangedFlash(Slot& slot, std::string* error);
    std::unique_ptr<Slot> MakeSlot(const SimDeviceConfig& config, std::string* error) const;
    void NotifyChange();

    IClock& clock_;
    const bool realTime_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::map<BridgeHandle, Link> links_;
    BridgeHandle nextHandle_ = 1;
    std::function<void()> onDeviceChange_;
    std::atomic<uint64_t> modelledDelayMs_{0};
    std::optional<uint8_t> latencyTimerOnOpenMs_{kLatencyTimerOnOpenMs};
    std::string openError_;
};

}  // namespace korvalin
