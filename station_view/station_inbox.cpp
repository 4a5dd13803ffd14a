// The station's events queued for the window.
#include "station_view/station_inbox.h"

#include <utility>

#include "station/newest_bar.h"

namespace korvalin {

// Put and Take share one mutex. Take swaps the batch for an empty vector, so the lock covers no
// copying of events and the next Put starts a new batch.
std::vector<StationEvent> StationInbox::Take() {
    std::vector<StationEvent> taken;
    const std::lock_guard lock(mutex_);
    taken.swap(events_);
    return taken;
}

void StationInbox::Put(StationEvent event) {
    const std::lock_guard lock(mutex_);
    const auto* bar = std::get_if<JobProgressValue>(&event);
    if (bar == nullptr) {
        events_.push_back(std::move(event));
        return;
    }
    // Copied out first: bar points into event, which is handed over by move below while both
    // predicates still need these values.
    const std::string slot = bar->Slot;
    const std::string serial = bar->Serial;
    PutNewestBar(
        events_, std::move(event), [&slot](const StationEvent& e) { return EventSlot(e) == slot; },
        [&serial](const StationEvent& e) {
            const auto* waiting = std::get_if<JobProgressValue>(&e);
            return waiting != nullptr && waiting->Serial == serial;
        });
}

}  // namespace korvalin
