// A front end without tiles (korvalin-cli write --wait) publishes its station's state too: this
// handler passes every station event on to the front end's own handler, keeps the tiles the
// station window would show, and hands their state to the job record after each event.
#pragma once

#include <chrono>
#include <mutex>

#include "history/job_record.h"
#include "image/container.h"
#include "station/station_event.h"
#include "station_view/published_state.h"
#include "station_view/station_board.h"

namespace korvalin {

// The header of a station writing image: its label and the first digits of its payload's SHA-256.
StationHeader HeaderOfImage(const CurrentImage& image, bool armed, std::string operatorName,
                            std::string lot);

class StationPublisher final {
  public:
    StationPublisher(StationEventHandler next, IJobRecord& record, StationHeader header);

    // Called from the station's threads, one event at a time per device.
    void Handle(const StationEvent& event);

  private:
    StationEventHandler next_;
    IJobRecord& record_;
    const StationHeader header_;
    const std::chrono::steady_clock::time_point startedAt_ = std::chrono::steady_clock::now();
    std::mutex mutex_;  // the station's threads report its devices at once
    StationBoard board_;
};

// A station without tiles (korvalin-cli write --wait) publishes its state for the line: a handler
// that passes each event on to next and hands the tiles' state to record, which sends it on when
// it uploads (a record that does not upload drops it).
StationEventHandler StationStateSink(StationEventHandler next, IJobRecord& record,
                                     const CurrentImage& image, const std::string& operatorName,
                                     const std::string& lot);

}  // namespace korvalin
