// The counters' arithmetic.
#include "station_view/station_counters.h"

#include <algorithm>

namespace korvalin {
namespace {

// Turns outcome phases into counts of turns and of devices, and those into yields and a rate. Each
// function takes the counters and returns a changed copy or a figure, so the caller must store
// what comes back. Count adds the turn, updates the device's first and last result, then recounts
// the devices; Figures reads the outcome of that and changes nothing.
enum class Ending { None, Written, Failed, Stopped, Refused };

// Phases that end no turn fall to None, which Count ignores. Protected is a failure here, although
// its tile has a phase of its own.
Ending EndingOf(TilePhase phase) {
    switch (phase) {
        case TilePhase::Written:
            return Ending::Written;
        case TilePhase::Failed:
        case TilePhase::Protected:
            return Ending::Failed;
        case TilePhase::Stopped:
            return Ending::Stopped;
        case TilePhase::Refused:
            return Ending::Refused;
        default:
            return Ending::None;
    }
}

bool WrittenOrFailed(TilePhase phase) {
    const Ending ending = EndingOf(phase);
    return ending == Ending::Written || ending == Ending::Failed;
}

void CountTurn(StationCounters& counters, Ending ending) {
    switch (ending) {
        case Ending::Written:
            ++counters.WrittenTurns;
            break;
        case Ending::Failed:
            ++counters.FailedTurns;
            break;
        case Ending::Stopped:
            ++counters.StoppedTurns;
            break;
        case Ending::Refused:
            ++counters.RefusedTurns;
            break;
        case Ending::None:
            break;
    }
}

// Counted afresh because a new result can move a device between the totals: one that failed and is
// then written takes Failed from 1 to 0 and Written from 0 to 1. A device last stopped or refused
// is in neither.
void CountDevices(StationCounters& counters) {
    counters.Written = 0;
    counters.Failed = 0;
    for (const auto& [serial, device] : counters.Devices) {
        const Ending last = EndingOf(device.Last);
        counters.Written += last == Ending::Written ? 1U : 0U;
        counters.Failed += last == Ending::Failed ? 1U : 0U;
    }
}

std::optional<double> Percent(uint32_t part, uint32_t whole) {
    if (whole == 0) {
        return std::nullopt;
    }
    // The double 100.0 comes first, so the division is not an integer one: 3 of 4 gives 75.
    return 100.0 * part / whole;
}

// Devices written within the last kRateWindow, or since the first turn when that is shorter.
std::optional<double> RatePerHour(const StationCounters& counters, StationTime now) {
    if (!counters.FirstTurnAt.has_value() || counters.Written == 0) {
        return std::nullopt;
    }
    // With the first turn 20 minutes ago the span is 20 minutes, and 6 devices written in it give
    // 6 / (1/3) = 18 per hour. After three hours the span stays at one hour.
    const StationTime span = std::min(kRateWindow, now - *counters.FirstTurnAt);
    if (span < kRateMinimumSpan) {
        return std::nullopt;
    }
    uint32_t written = 0;
    for (const auto& [serial, device] : counters.Devices) {
        // Only the last result is kept, so a device written twice counts once, and one that failed
        // after being written not at all.
        if (device.Last == TilePhase::Written && device.LastAt >= now - span) {
            ++written;
        }
    }
    const double hours = std::chrono::duration<double, std::ratio<3600>>(span).count();
    return written / hours;
}

}  // namespace

uint32_t Jobs(const StationCounters& counters) {
    return counters.WrittenTurns + counters.FailedTurns + counters.StoppedTurns;
}

StationCounters NoteTurnStarted(StationCounters counters, StationTime now) {
    if (!counters.FirstTurnAt.has_value()) {
        counters.FirstTurnAt = now;
    }
    return counters;
}

StationCounters Count(StationCounters counters, const std::string& serial, TilePhase outcomePhase,
                      StationTime now) {
    const Ending ending = EndingOf(outcomePhase);
    // Returns before the map is indexed, which would create an entry for the serial.
    if (ending == Ending::None) {
        return counters;
    }
    CountTurn(counters, ending);
    DeviceResults& device = counters.Devices[serial];
    // Set once and then kept; a stopped or refused turn leaves it Empty, so a later job can still
    // be the first.
    if (device.First == TilePhase::Empty && WrittenOrFailed(outcomePhase)) {
        device.First = outcomePhase;
    }
    device.Last = outcomePhase;
    device.LastAt = now;
    CountDevices(counters);
    return counters;
}

CounterFigures Figures(const StationCounters& counters, StationTime now) {
    uint32_t firstWritten = 0;
    uint32_t firstJobs = 0;
    for (const auto& [serial, device] : counters.Devices) {
        // Devices that were only stopped or refused are left out. If A failed and was then
        // written, and B was written at once, the first-pass yield is 1 of 2, 50, while the yield
        // is 100.
        if (WrittenOrFailed(device.First)) {
            ++firstJobs;
            firstWritten += EndingOf(device.First) == Ending::Written ? 1U : 0U;
        }
    }
    CounterFigures figures;
    figures.FirstPassYield = Percent(firstWritten, firstJobs);
    figures.Yield = Percent(counters.Written, counters.Written + counters.Failed);
    figures.DevicesPerHour = RatePerHour(counters, now);
    return figures;
}

}  // namespace korvalin
