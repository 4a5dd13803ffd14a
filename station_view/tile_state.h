// One fixture's tile: what the station events that reached its slot say about the device in it.
// A pure reducer; times come in as values (milliseconds since the window opened).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "station/station_event.h"

namespace korvalin {

enum class TilePhase {
    Empty,        // no device in the slot
    Attached,     // listed, no turn yet (the station is not armed)
    Identifying,  // its turn began
    Ready,        // identified and writable, not writing
    Writing,
    Written,
    Failed,
    Protected,  // the job ended with protected sectors not written: never a success
    Reconnect,  // the boot loader was started: the device must be replugged
    Refused,    // a rule refused the device before any job
    Stopped,
};

// The outcome of the slot's previous device, kept readable after it left.
struct PreviousDevice {
    std::string Serial;
    TilePhase Phase = TilePhase::Empty;
    std::string Reason;
};

using StationTime = std::chrono::milliseconds;

// Lines of one tile's log kept; older ones are dropped first.
inline constexpr size_t kTileLogLines = 400;

struct TileState {
    std::string Slot;   // the port path the engine names
    std::string Label;  // the station file's name for it, else the port path
    TilePhase Phase = TilePhase::Empty;
    std::string Serial;  // empty when no device
    std::string Firmware;
    std::string Loader;
    std::string SectorMap;
    std::string ImageLabel;  // the image the station writes
    int32_t Percent = 0;
    std::optional<StationTime> JobStartedAt;
    std::optional<StationTime> JobEndedAt;
    std::string Reason;  // why it failed or was refused
    std::vector<uint16_t> ProtectedSectors;
    std::optional<PreviousDevice> Previous;
    std::deque<std::string> Log;
};

// The tile after one event of its slot at time now. Events about a device other than the tile's
// current one (late events of a replaced device) change nothing, except a new device's arrival.
TileState Apply(TileState tile, const StationEvent& event, StationTime now);

// Seconds since the job started: up to now while it runs, up to its end after.
double ElapsedSeconds(const TileState& tile, StationTime now);

// True while the device's turn runs (identifying or writing).
bool IsBusy(TilePhase phase);

}  // namespace korvalin
