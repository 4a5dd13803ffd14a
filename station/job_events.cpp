// A job's window as station events.
#include "station/job_events.h"

#include <utility>

namespace korvalin {

// Each log line, warning and bar move gets the device's serial and slot here before it goes on to
// the station's events. A bar move also asks position_ for the block counts and sector.
JobEvents::JobEvents(AttachedDevice device, IStationEvents& events,
                     std::function<JobPosition()> position)
    : device_(std::move(device)), events_(events), position_(std::move(position)) {}

void JobEvents::AppendJobLog(const std::string& line) {
    events_.LogLine({device_.Serial, device_.Slot, line});
}

void JobEvents::SetProgress(int32_t percent) {
    // shownPercent_ starts at -1, so a first 0 is sent; a second 0 is not, even if the sector has
    // changed.
    if (percent == shownPercent_) {
        return;
    }
    shownPercent_ = percent;
    const JobPosition position = position_();
    events_.Progress({device_.Serial, device_.Slot, position.BlocksDone, position.BlocksTotal,
                      percent, position.Sector});
}

void JobEvents::ShowError(const std::string& text) {
    events_.Warning(device_.Serial, device_.Slot, text);
}

}  // namespace korvalin
