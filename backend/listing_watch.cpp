// The re-listing thread: wait an interval (or the stop), list, compare, raise.
#include "backend/listing_watch.h"

#include <algorithm>

namespace korvalin {

// Detects device changes by polling: Start takes a first listing on the caller's thread, and Run
// compares each later one with its predecessor. A blank entry takes the old text at the same
// index, so {"A", "B"} followed by {"", "B"} is no change. Stop joins the thread, so the handler
// must not call it.
ListingStep CompareListing(const std::vector<std::string>& before, std::vector<std::string> now) {
    for (size_t index = 0; index < now.size() && index < before.size(); ++index) {
        if (now[index].empty()) {
            now[index] = before[index];
        }
    }
    const bool changed = now != before;
    return {std::move(now), changed};
}

ListingWatch::~ListingWatch() {
    Stop();
}

void ListingWatch::Start(DeviceChangeHandler onChange) {
    Stop();
    onChange_ = std::move(onChange);
    // Needs no lock, because Stop has already joined any earlier thread.
    stopping_ = false;
    thread_ = std::thread([this, first = listing_()]() mutable { Run(std::move(first)); });
}

void ListingWatch::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ListingWatch::Run(std::vector<std::string> listing) {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // The predicate also catches a stop requested before the wait began, whose
            // notification would otherwise be missed.
            if (wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
                return;
            }
        }
        // Listing and handler run outside the lock, so Stop can set its flag meanwhile.
        ListingStep step = CompareListing(listing, listing_());
        listing = std::move(step.Listing);
        if (step.Changed) {
            onChange_(kDeviceNodesChanged);
        }
    }
}

}  // namespace korvalin
