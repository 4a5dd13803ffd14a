// Every tile of the station and its counters: the station events, routed to their slots' tiles.
// The named slots have tiles from the start, in the station file's order; a device in a slot the
// file does not name gets a tile labelled with its port path, after them; a device whose slot is
// unknown (empty) gets a tile of its own, labelled with its serial.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "station_view/station_counters.h"
#include "station_view/tile_state.h"

namespace korvalin {

struct SlotName {
    std::string Port;   // as the engine names the slot
    std::string Label;  // as the operator sees it
};

// Run-wide messages kept; older ones are dropped first.
inline constexpr size_t kRunMessages = 50;

class StationBoard {
  public:
    explicit StationBoard(const std::vector<SlotName>& named = {});

    void Apply(const StationEvent& event, StationTime now);
    void SetImageLabel(const std::string& label);

    const std::vector<TileState>& Tiles() const { return tiles_; }
    const StationCounters& Counters() const { return counters_; }
    const std::vector<std::string>& RunMessages() const { return messages_; }
    int Interrupts() const { return interrupts_; }

    // The serials of the devices still attached whose last turn failed or was stopped: they are
    // not completely written.
    std::vector<std::string> ToWriteAgain() const;

  private:
    TileState& TileFor(const std::string& slot);

    std::vector<TileState> tiles_;
    StationCounters counters_;
    std::vector<std::string> messages_;
    std::string imageLabel_;
    int interrupts_ = 0;
};

}  // namespace korvalin
