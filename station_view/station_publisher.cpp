// The tiles of a station without a window, published after each event.
#include "station_view/station_publisher.h"

#include <memory>
#include <utility>
#include <variant>

#include "image/sha256.h"
#include "image/version.h"

namespace korvalin {
namespace {

// As many digits as the station window shows.
constexpr size_t kDigestDigits = 12;

}  // namespace

StationHeader HeaderOfImage(const CurrentImage& image, bool armed, std::string operatorName,
                            std::string lot) {
    const auto& payload = image.ImageData;
    return {FormatVersion(image.ImageVersion),
            Sha256Hex(std::span<const uint8_t>(payload.data(), payload.size()))
                .substr(0, kDigestDigits),
            armed, std::move(operatorName), std::move(lot)};
}

StationEventHandler StationStateSink(StationEventHandler next, IJobRecord& record,
                                     const CurrentImage& image, const std::string& operatorName,
                                     const std::string& lot) {
    // It writes each device as it is plugged: armed from the start.
    auto publisher = std::make_shared<StationPublisher>(
        std::move(next), record, HeaderOfImage(image, true, operatorName, lot));
    return [publisher](const StationEvent& event) { publisher->Handle(event); };
}

StationPublisher::StationPublisher(StationEventHandler next, IJobRecord& record,
                                   StationHeader header)
    : next_(std::move(next)), record_(record), header_(std::move(header)) {
    record_.PublishState(StateOfBoard(board_, header_));
}

void StationPublisher::Handle(const StationEvent& event) {
    next_(event);
    // Log lines, warnings and the run's messages change nothing the line is shown.
    if (std::holds_alternative<JobLogLine>(event) || std::holds_alternative<DeviceWarning>(event) ||
        std::holds_alternative<RunMessage>(event)) {
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    board_.Apply(event, std::chrono::duration_cast<StationTime>(std::chrono::steady_clock::now() -
                                                                startedAt_));
    record_.PublishState(StateOfBoard(board_, header_));
}

}  // namespace korvalin
