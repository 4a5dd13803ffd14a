// The bench's counters: devices written, failed, the yield and the devices written per hour.
#pragma once

#include <cstdint>

#include "station_view/tile_state.h"

namespace korvalin {

struct StationCounters {
    uint32_t Written = 0;
    uint32_t Failed = 0;   // failed turns and jobs, protected sectors not written among them
    uint32_t Refused = 0;  // refused by a rule before any job: not in the yield
    uint32_t Stopped = 0;  // stopped by the operator: not in the yield
};

// Counts the phase a tile reached on a device's outcome. A device sent to replug after its boot
// loader was started is a step of its turn, not an end, and is not counted.
StationCounters Count(StationCounters counters, TilePhase outcomePhase);

// Written over written and failed, in percent; 0 before any.
double YieldPercent(const StationCounters& counters);

// Devices written per hour over the time since the window opened; 0 before a whole second.
double DevicesPerHour(const StationCounters& counters, StationTime sinceOpened);

}  // namespace korvalin
