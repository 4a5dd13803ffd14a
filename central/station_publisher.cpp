// The tiles of a station without a window, published after each event.
#include "central/station_publisher.h"

#include <utility>

#include "central/job_recording.h"
#include "history/payload_digest.h"
#include "image/version.h"
#include "station_view/station_event.h"

namespace korvalin {
namespace {

// As many digits as the station window shows.
constexpr size_t kDigestDigits = 12;

}  // namespace

// Stands between a station and the front end's own sink: a call goes to next_ first, and if it
// bears on the tiles it is then applied to board_ and the whole resulting state is handed to
// record_. The header is built once from the image and stays fixed for the publisher's life. next_
// and record_ are held by reference, so both must outlive the publisher. mutex_ covers the board
// and the publishing but not the calls to next_, which may overlap when threads report at once.
StationHeader HeaderOfImage(const CurrentImage& image, bool armed, std::string operatorName,
                            std::string lot) {
    const auto& payload = image.ImageData;
    // The digest's 64 hex digits are cut to 12, its first 6 bytes of 32: a label for people to
    // compare, not proof that two payloads are equal.
    return {FormatVersion(image.ImageVersion),
            Sha256Hex(std::span<const uint8_t>(payload.data(), payload.size()))
                .substr(0, kDigestDigits),
            armed, std::move(operatorName), std::move(lot)};
}

std::unique_ptr<IStationEvents> StationStateSink(IStationEvents& next, IJobRecord& record,
                                                 const CurrentImage& image,
                                                 const std::string& operatorName,
                                                 const std::string& lot) {
    // It writes each device as it is plugged: armed from the start.
    return std::make_unique<StationPublisher>(next, record,
                                              HeaderOfImage(image, true, operatorName, lot));
}

StationPublisher::StationPublisher(IStationEvents& next, IJobRecord& record, StationHeader header)
    : next_(next), record_(record), header_(std::move(header)) {
    // Publishes the board before any event, so that the station has a state to show while nothing
    // is plugged in.
    record_.PublishState(StateOfBoard(board_, header_));
}

void StationPublisher::Publish(const StationEvent& event) {
    // Held until the state is handed over, not just while the board changes: otherwise a thread
    // could publish its older state after another's newer one, and the older would stay as the
    // latest.
    const std::lock_guard<std::mutex> lock(mutex_);
    // Event times are counted from the publisher's construction on the steady clock, so setting
    // the system clock does not disturb them.
    board_.Apply(event, std::chrono::duration_cast<StationTime>(std::chrono::steady_clock::now() -
                                                                startedAt_));
    record_.PublishState(StateOfBoard(board_, header_));
}

void StationPublisher::Attached(const AttachedDevice& device) {
    next_.Attached(device);
    Publish(device);
}
void StationPublisher::TurnStarted(const AttachedDevice& device) {
    next_.TurnStarted(device);
    // Attached passes the same AttachedDevice type, so the wrapper is what tells the board that
    // this is a turn starting.
    Publish(TurnStartedValue{device});
}
void StationPublisher::Identified(const DeviceIdentity& identity) {
    next_.Identified(identity);
    Publish(identity);
}
void StationPublisher::Refused(const Refusal& refusal) {
    next_.Refused(refusal);
    Publish(refusal);
}
void StationPublisher::JobStarted(const JobStartValue& started) {
    next_.JobStarted(started);
    Publish(started);
}
void StationPublisher::Progress(const JobProgressValue& progress) {
    next_.Progress(progress);
    Publish(progress);
}
// A log line changes nothing the line is shown.
void StationPublisher::LogLine(const JobLogLine& line) {
    next_.LogLine(line);
}
// Passed on only, as are RunError and RunWarning: the board is not touched and no state is
// published.
void StationPublisher::Warning(const std::string& serial, const std::string& slot,
                               const std::string& text) {
    next_.Warning(serial, slot, text);
}
void StationPublisher::Outcome(const DeviceOutcomeValue& outcome) {
    next_.Outcome(outcome);
    Publish(outcome);
}
void StationPublisher::Detached(const std::string& serial, const std::string& slot) {
    next_.Detached(serial, slot);
    Publish(DeviceDetached{serial, slot});
}
void StationPublisher::Interrupted(int count) {
    next_.Interrupted(count);
    Publish(RunInterrupted{count});
}
void StationPublisher::RunError(const std::string& message) {
    next_.RunError(message);
}
void StationPublisher::RunWarning(const std::string& message) {
    next_.RunWarning(message);
}

}  // namespace korvalin
