// The station window's composed lines, the same in every view: a tile's device line and time line,
// and the header's counters, from the catalogue's texts ("—" where nothing is known or counted).
#pragma once

#include <string>

#include "station_view/station_counters.h"
#include "station_view/tile_state.h"

namespace korvalin {

// Serial, firmware, boot loader and sector map; empty when the slot has no device.
std::string TileInfoLine(const TileState& tile);
// The image and the seconds the job has run.
std::string TileTimeLine(const TileState& tile, StationTime now);
std::string CountersLine(const StationCounters& counters, StationTime now);

}  // namespace korvalin
