// A simulated device playing the far end of a fake ftdi_sio tty on a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "sim/sim_device.h"
#include "tests/link/fake_ftdi_bench.h"

namespace korvalin::test {

// Reads the tool's request bytes from the tty's far end, hands them to the device and writes its
// replies back, until stopped. The device is touched only by that thread while it runs.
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

    // After Stop (or before Start).
    std::vector<uint8_t> Flash() const;
    // True when a reply could not be written back (the tool's end went away mid-reply).
    bool WriteFailed() const { return writeFailed_; }

  private:
    void Run();
    void Deliver(const SimReply& reply);

    int farEnd_;
    SimDevice device_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> writeFailed_{false};
    std::thread thread_;
};

}  // namespace korvalin::test
