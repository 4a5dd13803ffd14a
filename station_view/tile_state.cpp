// The tile reducer: each station event moves the slot's tile from one state to the next.
#include "station_view/tile_state.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "flash/map_choice_note.h"
#include "text/render.h"

namespace korvalin {

// Moves one slot's tile from state to state as station events arrive, and reads the result out for
// the views. Apply hands an attached device or a started turn to its own handler first, since
// either may bring in another device; the remaining device events count only when their serial is
// the tile's. Each handler takes the tile by value and returns the next one, and no state is kept
// between calls. The log goes through AddLine and StartLog, which keep its counters in step, and
// TileLogLines and ElapsedSeconds work from what the handlers stored.
bool IsBusy(TilePhase phase) {
    return phase == TilePhase::Identifying || phase == TilePhase::Writing;
}

namespace {

// Bounds the log while keeping its start: with 5000 lines held, one more makes 5001, and the line
// at index 50, the oldest after the head, goes. LogAdded stays equal to the lines held plus
// LogDropped.
void AddLine(TileState& tile, std::string line) {
    tile.Log.push_back(std::move(line));
    ++tile.LogAdded;
    while (tile.Log.size() > kTileLogLines) {
        tile.Log.erase(tile.Log.begin() + static_cast<std::ptrdiff_t>(kTileLogHeadLines));
        ++tile.LogDropped;
    }
}

// A new log for the tile: a new device, or a new turn of the same one.
void StartLog(TileState& tile) {
    tile.Log.clear();
    tile.LogDropped = 0;
    tile.LogAdded = 0;
    // The id goes on counting rather than restarting. A turn that also brings a new device raises
    // it twice, here and in ForNewDevice, so only the change means something, not the step.
    ++tile.LogId;
}

// What identifying learnt, as the tile's log says it.
void LogIdentity(TileState& tile, const DeviceIdentity& identity) {
    AddLine(tile, OperatorText(TextId::SerialNumberLine, {identity.Serial}));
    if (!identity.Firmware.empty()) {
        AddLine(tile, OperatorText(TextId::DeviceVersionLine, {identity.Firmware}));
    }
    if (!identity.Loader.empty()) {
        AddLine(tile, OperatorText(TextId::LoaderVersionLine, {identity.Loader}));
    }
    // The map only decides whether the line is written; its words are chosen by the loader
    // version.
    if (!identity.SectorMap.empty()) {
        AddLine(tile, ExplainSectorMap(identity.LoaderVersion).Text);
    }
    // When the boot loader was started, OnIdentified sets no reason, so this line is where the
    // problem can still be read.
    if (identity.Problem.has_value()) {
        AddLine(tile, Render(*identity.Problem));
    }
}

// How the tile's device ended, as the slot keeps it once the device left. A device that left in
// the middle of its turn without an outcome lost the turn with it.
PreviousDevice EndOf(const TileState& tile) {
    if (IsBusy(tile.Phase)) {
        // The turn's start cleared the tile's reason, so the text for a device that is gone stands
        // in for it.
        return PreviousDevice{tile.Serial, TilePhase::Failed, OperatorText(TextId::DeviceGone)};
    }
    return PreviousDevice{tile.Serial, tile.Phase, tile.Reason};
}

// A fresh tile for a device arriving in the slot; what the slot's last device ended with stays.
TileState ForNewDevice(TileState tile, const std::string& serial) {
    // Starting from a default tile keeps the old device's versions, log, times and sectors from
    // showing under the new serial; just what belongs to the slot is carried over.
    TileState fresh;
    fresh.Slot = std::move(tile.Slot);
    fresh.Label = std::move(tile.Label);
    fresh.ImageLabel = std::move(tile.ImageLabel);
    fresh.Previous = std::move(tile.Previous);
    fresh.LogId = tile.LogId + 1;
    // A device replaced without a detach event is recorded here. After a detach the serial is
    // empty, and the previous device already carried over stays. EndOf reads only the serial,
    // phase and reason, which the moves above left alone.
    if (!tile.Serial.empty()) {
        fresh.Previous = EndOf(tile);
    }
    fresh.Serial = serial;
    fresh.Phase = TilePhase::Attached;
    return fresh;
}

TileState OnAttached(TileState tile, const AttachedDevice& device) {
    if (tile.Serial == device.Serial && tile.Phase != TilePhase::Empty) {
        return tile;  // listed again: nothing new
    }
    return ForNewDevice(std::move(tile), device.Serial);
}

// A turn may start for a device that was never listed, so the tile is renewed here too. For the
// same serial the versions and the previous device stay, and only the last turn's results are
// cleared.
TileState OnTurnStarted(TileState tile, const AttachedDevice& device) {
    if (tile.Serial != device.Serial) {
        tile = ForNewDevice(std::move(tile), device.Serial);
    }
    StartLog(tile);
    tile.Phase = TilePhase::Identifying;
    tile.Percent = 0;
    tile.Reason.clear();
    tile.ProtectedSectors.clear();
    // Without a start time the elapsed time is 0 and the view shows no job until this turn starts
    // one.
    tile.JobStartedAt.reset();
    tile.JobEndedAt.reset();
    return tile;
}

TileState OnIdentified(TileState tile, const DeviceIdentity& identity) {
    tile.Firmware = identity.Firmware;
    tile.Loader = identity.Loader;
    tile.SectorMap = identity.SectorMap;
    LogIdentity(tile, identity);
    // Tested before the problem: an identity with both ends in Reconnect, because replugging comes
    // first.
    if (identity.LoaderStarted) {
        tile.Phase = TilePhase::Reconnect;
    } else if (identity.Problem.has_value()) {
        tile.Phase = TilePhase::Failed;
        tile.Reason = Render(*identity.Problem);
    } else {
        tile.Phase = TilePhase::Ready;
    }
    return tile;
}

TilePhase PhaseOfOutcome(const TileState& tile, const DeviceOutcomeValue& outcome) {
    // Comes before the result, so even a Written outcome is shown as Protected when it lists
    // sectors.
    if (!outcome.ProtectedSectors.empty()) {
        return TilePhase::Protected;
    }
    switch (outcome.Result) {
        case DeviceResult::Written:
            return TilePhase::Written;
        case DeviceResult::Identified:
            // Identifying may have started the boot loader; the outcome that follows must not turn
            // Reconnect into Ready.
            return tile.Phase == TilePhase::Reconnect ? TilePhase::Reconnect : TilePhase::Ready;
        case DeviceResult::Refused:
            return TilePhase::Refused;
        case DeviceResult::Stopped:
            return TilePhase::Stopped;
        case DeviceResult::Failed:
            break;
    }
    // A device told to start its boot loader ends its turn there: replugging it is the next step.
    if (tile.Phase == TilePhase::Reconnect && !outcome.JobRan) {
        return TilePhase::Reconnect;
    }
    return TilePhase::Failed;
}

TileState OnOutcome(TileState tile, const DeviceOutcomeValue& outcome, StationTime now) {
    // Must run before anything else changes the phase, since the choice depends on the phase the
    // tile had until now.
    tile.Phase = PhaseOfOutcome(tile, outcome);
    tile.ProtectedSectors = outcome.ProtectedSectors;
    // The last progress event may have stopped short of 100, so a written device sets the full bar
    // itself. In the other phases an empty message leaves an earlier reason standing.
    if (tile.Phase == TilePhase::Written) {
        tile.Percent = 100;
        tile.Reason.clear();
    } else if (tile.Phase != TilePhase::Ready && !outcome.Message.empty()) {
        tile.Reason = outcome.Message;
    }
    // A turn that ended before any job gets no end time; otherwise the end freezes ElapsedSeconds.
    if (tile.JobStartedAt.has_value()) {
        tile.JobEndedAt = now;
    }
    return tile;
}

// Apply calls this only for the tile's own, non-empty serial, so Previous names a real device and
// replaces the one before it.
TileState OnDetached(TileState tile) {
    TileState empty;
    empty.Slot = std::move(tile.Slot);
    empty.Label = std::move(tile.Label);
    empty.ImageLabel = std::move(tile.ImageLabel);
    empty.Previous = EndOf(tile);
    empty.LogId = tile.LogId + 1;
    return empty;
}

}  // namespace

TileState Apply(TileState tile, const StationEvent& event, StationTime now) {
    if (const auto* attached = std::get_if<AttachedDevice>(&event)) {
        return OnAttached(std::move(tile), *attached);
    }
    if (const auto* turn = std::get_if<TurnStartedValue>(&event)) {
        return OnTurnStarted(std::move(tile), turn->Device);
    }
    return std::visit(
        [&](const auto& value) -> TileState {
            using T = std::decay_t<decltype(value)>;
            // The visitor is compiled for every kind of event, so the two handled above need a
            // branch here as well. The run's own events change no tile.
            if constexpr (std::is_same_v<T, RunInterrupted> || std::is_same_v<T, RunMessage> ||
                          std::is_same_v<T, AttachedDevice> ||
                          std::is_same_v<T, TurnStartedValue>) {
                // The tile is captured by reference, so a plain return would copy it with its
                // whole log.
                return std::move(tile);
            } else {
                // The second test matters for an empty slot, where an event with an empty serial
                // would otherwise match.
                if (value.Serial != tile.Serial || tile.Serial.empty()) {
                    return std::move(tile);  // a late event of a device no longer here
                }
                if constexpr (std::is_same_v<T, DeviceIdentity>) {
                    return OnIdentified(std::move(tile), value);
                } else if constexpr (std::is_same_v<T, Refusal>) {
                    tile.Phase = TilePhase::Refused;
                    tile.Reason = value.Message;
                    AddLine(tile, value.Message);
                } else if constexpr (std::is_same_v<T, JobStartValue>) {
                    // A second job in the same turn restarts the bar and the clock but goes on in
                    // the same log.
                    tile.Phase = TilePhase::Writing;
                    tile.Percent = 0;
                    tile.JobStartedAt = now;
                    tile.JobEndedAt.reset();
                } else if constexpr (std::is_same_v<T, JobProgressValue>) {
                    // Progress that arrives after the outcome must not pull a finished bar back.
                    if (tile.Phase == TilePhase::Writing) {
                        tile.Percent = value.Percent;
                    }
                } else if constexpr (std::is_same_v<T, JobLogLine>) {
                    AddLine(tile, value.Line);
                } else if constexpr (std::is_same_v<T, DeviceWarning>) {
                    AddLine(tile, value.Text);
                } else if constexpr (std::is_same_v<T, DeviceOutcomeValue>) {
                    return OnOutcome(std::move(tile), value, now);
                } else if constexpr (std::is_same_v<T, DeviceDetached>) {
                    return OnDetached(std::move(tile));
                }
                return std::move(tile);
            }
        },
        event);
}

std::vector<std::string> TileLogLines(const TileState& tile) {
    std::vector<std::string> lines(tile.Log.begin(), tile.Log.end());
    if (tile.LogDropped != 0) {
        // After 5003 lines, 5000 are kept and the note about the 3 dropped goes in at index 50,
        // between the head and the later lines.
        const size_t at = std::min(kTileLogHeadLines, lines.size());
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                     OperatorText(TextId::JobLinesDropped, {std::to_string(tile.LogDropped)}));
    }
    return lines;
}

std::string TileLogFileText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

double ElapsedSeconds(const TileState& tile, StationTime now) {
    if (!tile.JobStartedAt.has_value()) {
        return 0;
    }
    // A job started at 2000 ms and ended at 6500 ms gives 4.5 however late it is asked; without an
    // end, now is used.
    const StationTime end = tile.JobEndedAt.value_or(now);
    return std::chrono::duration<double>(end - *tile.JobStartedAt).count();
}

}  // namespace korvalin
