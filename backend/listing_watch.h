// Device-change events from periodic re-listing: a thread asks for the list of attached devices
// every interval and raises kDeviceNodesChanged when it differs from the one before. This is how a
// backend without the system's plug events (the vendor library on Windows and Linux) hears plugs
// and unplugs; a change is heard at most one interval late.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend/bridge_backend.h"

namespace korvalin {

// The devices attached now, one text per device in list order (their serial numbers). A device
// whose text cannot be read now (the library may refuse it while the device is open) is an empty
// text: it keeps the text it had in the list before.
using DeviceListing = std::function<std::vector<std::string>()>;

// The listing compared with the one before, empty texts taken from it; "changed" when the count or
// any text differs.
struct ListingStep {
    std::vector<std::string> Listing;
    bool Changed = false;
};
ListingStep CompareListing(const std::vector<std::string>& before, std::vector<std::string> now);

inline constexpr std::chrono::milliseconds kRelistInterval{500};

class ListingWatch {
  public:
    explicit ListingWatch(DeviceListing listing,
                          std::chrono::milliseconds interval = kRelistInterval)
        : listing_(std::move(listing)), interval_(interval) {}
    ~ListingWatch();  // stops
    ListingWatch(const ListingWatch&) = delete;
    ListingWatch& operator=(const ListingWatch&) = delete;

    // Takes the list as it is now, then starts the thread that calls onChange on every change; a
    // running watch is stopped first.
    void Start(DeviceChangeHandler onChange);
    // Returns once the thread has ended: the handler is not called any more.
    void Stop();

  private:
    void Run(std::vector<std::string> listing);

    DeviceListing listing_;
    std::chrono::milliseconds interval_;
    DeviceChangeHandler onChange_;  // the thread's own while it runs
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace korvalin
