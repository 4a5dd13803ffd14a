// A simulated device playing the far end of a fake ftdi_sio tty on a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "sim/sim_device.h"
#include "tests/bridge/fake_ftdi_bench.h"

namespace korvalin::test {

// Reads the tool's request bytes from the tty's far end, hands them to the device and writes its
// replies back, until stopped. The device is guarded, so another thread may look at its flash.
class SimFarEnd {
  public:
    SimFarEnd(testing::FakeFtdiBench& bench, const testing::FakeTty& tty, SimDeviceConfig config);
    ~SimFarEnd();  // stops the thread
    SimFarEnd(const SimFarEnd&) = delete;
    SimFarEnd& operator=(const SimFarEnd&) = delete;

    // Loads the flash before Start.
    void LoadFlash(const std::vector<uint8_t>& bytes) { device_.LoadFlash(bytes); }
    void Start();
    // Ends the thread within a poll slice; afterwards the device may be read.
    void Stop();

    std::vector<uint8_t> Flash() const;
    // True when the flash holds bytes from address on.
    bool FlashHolds(const std::vector<uint8_t>& bytes, uint32_t address) const;
    // True once the tool has sent anything.
    bool ToolSpoke() const { return used_; }
    // True when the tool's end of the tty was found closed after it had been open.
    bool ToolClosedTheTty() const { return closedAfterUse_; }
    // True when a reply could not be written back (the tool's end went away mid-reply).
    bool WriteFailed() const { return writeFailed_; }
    // The most replies the device gave to writes of one block address: 1 when none was sent twice.
    int MostRepliesToOneBlock() const;

  private:
    // The rest of a split reply, written when it is due; the device answers meanwhile.
    struct Tail {
        std::chrono::steady_clock::time_point Due;
        std::vector<uint8_t> Bytes;
    };

    void Run();
    void Deliver(const SimReply& reply);
    // Writes the tails that are due; the milliseconds until the next one, at most slice.
    int WriteDueTails(int sliceMs);
    void WriteBytes(std::span<const uint8_t> bytes);

    int farEnd_;
    mutable std::mutex deviceMutex_;
    SimDevice device_;
    std::atomic<bool> used_{false};
    std::atomic<bool> closedAfterUse_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> writeFailed_{false};
    std::thread thread_;
    std::map<uint32_t, int> blockReplies_;  // by block address, guarded by deviceMutex_
    std::vector<Tail> tails_;               // the far end's thread only
};

}  // namespace korvalin::test
