// What a tile says in words and colour, from its state: the large state line, the detail below it
// and the line on the slot's previous device.
#pragma once

#include <string>

#include "station_view/tile_state.h"

namespace korvalin {

enum class TileColour { Neutral, Busy, Green, Red, Amber };

struct TileWords {
    std::string State;     // large
    std::string Detail;    // the reason, or what the operator does next; may be empty
    std::string Previous;  // the slot's previous device and how it ended; may be empty
    TileColour Colour = TileColour::Neutral;
};

// The words of a phase alone (the previous device's line uses them too).
std::string PhaseWord(TilePhase phase, int32_t percent);
TileColour PhaseColour(TilePhase phase);

TileWords Describe(const TileState& tile);

}  // namespace korvalin
