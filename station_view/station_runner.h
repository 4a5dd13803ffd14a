// The station engine on a thread of its own: started once, asked from the window's thread to stop
// a device, write, arm, change the image, and end; no call waits for the station's thread but the
// end.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "station/station.h"

namespace korvalin {

struct StationRunSetup {
    IBridgeBackend* Backend = nullptr;
    StationEventHandler Events;
    StationOptions Options;
    std::shared_ptr<const CurrentImage> Image;  // kept alive for the run
    IJobRecord* Record = nullptr;
};

class StationRunner {
  public:
    StationRunner() = default;
    ~StationRunner();  // ends the run: the running jobs end first
    StationRunner(const StationRunner&) = delete;
    StationRunner& operator=(const StationRunner&) = delete;

    // Starts the run on its own thread; onEnd is called on that thread when Run has returned.
    void Start(StationRunSetup setup, std::function<void()> onEnd);
    bool Running() const { return running_; }

    // Any thread; nothing when no run is going. Asked while the run starts, done once it has.
    void Stop(const std::string& serial);
    void WriteAttached(const std::vector<std::string>& serials = {});
    void Arm(bool armed);
    void ChangeImage(std::shared_ptr<const CurrentImage> image);
    void Interrupt();
    // Ends the run (interrupting it when it still goes) and waits for its thread.
    void Join();

  private:
    void WithStation(std::function<void(Station&)> call);

    std::mutex mutex_;
    Station* station_ = nullptr;                          // set while Run goes
    int interruptsAsked_ = 0;                             // asked before the station existed
    std::vector<std::function<void(Station&)>> waiting_;  // the same for the other calls
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace korvalin
