// A station's state as the line's dashboard sees it, taken from the station window's board: the
// phases' stable names in the central table and the state of a board under its header.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "history/station_state.h"
#include "station_view/station_board.h"

namespace korvalin {

// The phase's name in the table, stable across releases: "empty", "writing", "failed", ...
std::string_view PhaseKey(TilePhase phase);
std::optional<TilePhase> PhaseOfKey(std::string_view key);

// What the station shows about itself; the rest of the state is the board's tiles.
struct StationHeader {
    std::string ImageLabel;
    std::string ImageDigest;
    bool Armed = false;
    std::string Operator;
    std::string Lot;
};
StationState StateOfBoard(const StationBoard& board, const StationHeader& header);

}  // namespace korvalin
