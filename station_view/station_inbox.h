// The station's events handed from its thread to the window's: the station thread only appends
// under a short lock and never waits for the window; the window takes the whole batch on its
// timer. A bar's move replaces the same device's earlier move still waiting (latest value only).
#pragma once

#include <mutex>
#include <vector>

#include "station/station_event.h"

namespace korvalin {

class StationInbox {
  public:
    // The station's thread: one event, at the end of the batch.
    void Put(StationEvent event);
    // The window's thread: everything that arrived since the last call, in order.
    std::vector<StationEvent> Take();

  private:
    std::mutex mutex_;
    std::vector<StationEvent> events_;
};

}  // namespace korvalin
