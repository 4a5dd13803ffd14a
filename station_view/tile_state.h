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

// A tile keeps its turn's whole log: the identification and every line of the job. A job writes
// a line per 512-byte block and a few per sector, about 1200 for a whole 512 KB flash, so the
// bound holds a full job with its rewrites; past it the oldest lines after the first
// kTileLogHeadLines (the identification and the job's start) are dropped, and counted.
inline constexpr size_t kTileLogLines = 5000;
inline constexpr size_t kTileLogHeadLines = 50;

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
    // The log of the device's current turn; a new turn or a new device starts a new one.
    std::deque<std::string> Log;
    size_t LogDropped = 0;  // lines dropped after the head, when the bound was reached
    size_t LogAdded = 0;    // lines ever added to this log, the dropped ones included
    uint64_t LogId = 0;     // changes whenever a new log starts (a view then shows it anew)
};

// The tile after one event of its slot at time now. Events about a device other than the tile's
// current one (late events of a replaced device) change nothing, except a new device's arrival.
TileState Apply(TileState tile, const StationEvent& event, StationTime now);

// Seconds since the job started: up to now while it runs, up to its end after.
double ElapsedSeconds(const TileState& tile, StationTime now);

// The tile's log as the operator reads and saves it: the lines kept, with a line saying how many
// were dropped where they were.
std::vector<std::string> TileLogLines(const TileState& tile);

// The saved log: each line followed by CR LF, as the one-device window saves its log.
std::string TileLogFileText(const std::vector<std::string>& lines);

// True while the device's turn runs (identifying or writing).
bool IsBusy(TilePhase phase);

}  // namespace korvalin
