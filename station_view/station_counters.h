// The bench's counters by device: devices written and failed (each device once, by its last
// result), the jobs, the first-pass yield, the yield and the devices written per hour.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "station_view/tile_state.h"

namespace korvalin {

// The span the rate needs before it is shown: a few quick devices do not make an hourly rate.
inline constexpr StationTime kRateMinimumSpan = std::chrono::minutes(5);
// The rate looks back this far.
inline constexpr StationTime kRateWindow = std::chrono::hours(1);

// What one device's turns ended with, by its serial.
struct DeviceResults {
    TilePhase First = TilePhase::Empty;  // its first job that wrote it or failed
    TilePhase Last = TilePhase::Empty;   // its last counted turn
    StationTime LastAt{0};
};

struct StationCounters {
    uint32_t Written = 0;  // devices whose last turn wrote them
    uint32_t Failed = 0;   // devices whose last turn failed (protected sectors among them)
    // Turns by how they ended; a device written again counts again here.
    uint32_t WrittenTurns = 0;
    uint32_t FailedTurns = 0;
    uint32_t StoppedTurns = 0;  // stopped by the operator: in no yield
    uint32_t RefusedTurns = 0;  // refused by a rule before any job: not a job, in no yield
    std::optional<StationTime> FirstTurnAt;
    std::map<std::string, DeviceResults> Devices;
};

// The turns that ran a job or failed on the way to one: written, failed and stopped.
uint32_t Jobs(const StationCounters& counters);

// A device's turn began at now (the rate counts from the first).
StationCounters NoteTurnStarted(StationCounters counters, StationTime now);

// Counts the phase a device's tile reached on its outcome. A device sent to replug after its boot
// loader was started is a step of its turn, not an end, and is not counted.
StationCounters Count(StationCounters counters, const std::string& serial, TilePhase outcomePhase,
                      StationTime now);

// What the header shows; nothing where there is nothing to count yet.
struct CounterFigures {
    std::optional<double> FirstPassYield;  // percent of devices written at their first job
    std::optional<double> Yield;           // percent of devices whose last job wrote them
    std::optional<double> DevicesPerHour;
};

CounterFigures Figures(const StationCounters& counters, StationTime now);

}  // namespace korvalin
