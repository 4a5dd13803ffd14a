// Routing the events to the tiles, and counting the outcomes.
#include "station_view/station_board.h"

#include <algorithm>

namespace korvalin {

// Keeps one tile per slot and lets each event change the station through Apply. Run-wide events
// are taken first and touch no tile; for the others the slot's tile is found or made, the free
// Apply works out its next state, and the counters are updated from the result. Tiles are added
// but never removed, so their order holds.
StationBoard::StationBoard(const std::vector<SlotName>& named) {
    for (const SlotName& slot : named) {
        TileState tile;
        tile.Slot = slot.Port;
        tile.Label = slot.Label;
        tiles_.push_back(std::move(tile));
    }
}

TileState& StationBoard::TileFor(const std::string& slot) {
    const auto found = std::find_if(tiles_.begin(), tiles_.end(),
                                    [&](const TileState& tile) { return tile.Slot == slot; });
    if (found != tiles_.end()) {
        return *found;
    }
    TileState tile;
    tile.Slot = slot;
    tile.Label = slot;
    tile.ImageLabel = imageLabel_;
    // Adding a tile can move the whole vector, so a reference from an earlier call must not be
    // kept across this one.
    tiles_.push_back(std::move(tile));
    return tiles_.back();
}

void StationBoard::Apply(const StationEvent& event, StationTime now) {
    if (const auto* interrupted = std::get_if<RunInterrupted>(&event)) {
        // The event carries the total so far, so it replaces the count instead of adding to it.
        interrupts_ = interrupted->Count;
        return;
    }
    if (const auto* message = std::get_if<RunMessage>(&event)) {
        messages_.push_back(message->Text);
        if (messages_.size() > kRunMessages) {
            messages_.erase(messages_.begin());
        }
        return;
    }
    // A backend that cannot tell where a device is attached names no slot: the device is its own.
    const std::string slot = EventSlot(event);
    TileState& tile = TileFor(slot.empty() ? EventSerial(event) : slot);
    // Read before the event is applied, since applying it may change the tile's serial.
    const std::string serialBefore = tile.Serial;
    tile = korvalin::Apply(std::move(tile), event, now);
    if (std::holds_alternative<TurnStartedValue>(event)) {
        counters_ = NoteTurnStarted(std::move(counters_), now);
    }
    const auto* outcome = std::get_if<DeviceOutcomeValue>(&event);
    // An outcome counts only if the tile already held that very device; one for another serial, or
    // for a tile without a device, leaves the counters alone.
    if (outcome != nullptr && outcome->Serial == serialBefore && !serialBefore.empty()) {
        counters_ = Count(std::move(counters_), outcome->Serial, tile.Phase, now);
    }
}

void StationBoard::SetImageLabel(const std::string& label) {
    imageLabel_ = label;
    for (TileState& tile : tiles_) {
        tile.ImageLabel = label;
    }
}

std::vector<std::string> StationBoard::ToWriteAgain() const {
    std::vector<std::string> serials;
    for (const TileState& tile : tiles_) {
        if (tile.Phase == TilePhase::Failed || tile.Phase == TilePhase::Protected ||
            tile.Phase == TilePhase::Stopped) {
            serials.push_back(tile.Serial);
        }
    }
    return serials;
}

}  // namespace korvalin
