// What a tile says in words and colour, from its state: the large state line, the detail below it
// and the line on the slot's previous device; and which of its job's parts it shows.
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
    // The job's bar and time: once a job of the turn started, kept after it ended as its result.
    // A tile with no job (no device, attached, identifying, reconnect, refused or failed before
    // writing) shows its name and state without a 0 % bar and a 0.0 s.
    bool ShowsJob = false;
    // The Stop command, only while the device's turn runs: never a dead button.
    bool ShowsStop = false;
};

// The words of a phase alone (the previous device's line uses them too).
std::string PhaseWord(TilePhase phase, int32_t percent);
TileColour PhaseColour(TilePhase phase);

TileWords Describe(const TileState& tile);

}  // namespace korvalin
