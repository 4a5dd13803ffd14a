// The station window's composed lines: a tile's device line and time line, and the header's
// counters, from the catalogue's texts. The Qt window composes the same lines in its widgets;
// these belong with the tile words in station_view/ once the view code there takes them.
#pragma once

#include <string>

#include "station_view/station_counters.h"
#include "station_view/tile_state.h"

namespace korvalin::win32 {

// Serial, firmware, boot loader and sector map; empty when the slot has no device.
std::string TileInfoLine(const TileState& tile);
// The image and the seconds the job has run.
std::string TileTimeLine(const TileState& tile, StationTime now);
std::string CountersLine(const StationCounters& counters, StationTime now);

}  // namespace korvalin::win32
