// The station's events queued for the window.
#include "station_app/station_inbox.h"

#include <algorithm>
#include <utility>

namespace korvalin {

// Turns each station call into one StationEvent and queues it under mutex_ until a Take empties
// the queue. Events keep their order of arrival, except that a newer progress value may overwrite
// a waiting one.
std::vector<StationEvent> StationInbox::Take() {
    std::vector<StationEvent> taken;
    const std::lock_guard lock(mutex_);
    // The swap keeps the lock short however many events wait, and leaves events_ empty for the
    // next Put.
    taken.swap(events_);
    return taken;
}

void StationInbox::Put(StationEvent event) {
    const std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

void StationInbox::Attached(const AttachedDevice& device) {
    Put(device);
}
void StationInbox::TurnStarted(const AttachedDevice& device) {
    Put(TurnStartedValue{device});
}
void StationInbox::Identified(const DeviceIdentity& identity) {
    Put(identity);
}
void StationInbox::Refused(const Refusal& refusal) {
    Put(refusal);
}
void StationInbox::JobStarted(const JobStartValue& started) {
    Put(started);
}

void StationInbox::Progress(const JobProgressValue& progress) {
    // One lock spans search and change, so no Take can empty events_ in between; the append below
    // therefore bypasses Put, which locks for itself.
    const std::lock_guard lock(mutex_);
    // The newest waiting event of this device, when it is a bar's move, is replaced.
    const auto same = std::find_if(events_.rbegin(), events_.rend(), [&](const StationEvent& e) {
        return EventSlot(e) == progress.Slot;
    });
    // The search ends at the slot's newest event of whatever kind: after 10%, then a log line, 11%
    // is appended behind the line, while 10% followed directly by 11% leaves one event.
    if (same != events_.rend()) {
        // A slot can outlast its device, so the serial must match too.
        if (auto* waiting = std::get_if<JobProgressValue>(&*same);
            waiting != nullptr && waiting->Serial == progress.Serial) {
            *waiting = progress;
            return;
        }
    }
    events_.emplace_back(progress);
}

void StationInbox::LogLine(const JobLogLine& line) {
    Put(line);
}
void StationInbox::Warning(const std::string& serial, const std::string& slot,
                           const std::string& text) {
    Put(DeviceWarning{serial, slot, text});
}
void StationInbox::Outcome(const DeviceOutcomeValue& outcome) {
    Put(outcome);
}
void StationInbox::Detached(const std::string& serial, const std::string& slot) {
    Put(DeviceDetached{serial, slot});
}
void StationInbox::Interrupted(int count) {
    Put(RunInterrupted{count});
}
void StationInbox::RunError(const std::string& message) {
    // The flag separates the two run-wide messages: true for an error, false for a warning.
    Put(RunMessage{true, message});
}
void StationInbox::RunWarning(const std::string& message) {
    Put(RunMessage{false, message});
}

}  // namespace korvalin
