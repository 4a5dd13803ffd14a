// The station's state row in the central database: its values from the station's board, its JSON
// and the statement that writes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "central/central_connection.h"
#include "history/station_state.h"
#include "station_view/station_board.h"

namespace korvalin {

inline constexpr const char* kStationsTable = "korvalin_stations";
// The channel the central database rings after each committed job and each station change.
inline constexpr const char* kLineChannel = "korvalin_line";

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

// The slots as the table's JSON array: [{"name","port","phase","percent","serial","reason"}].
std::string SlotsJson(const std::vector<PublishedSlot>& slots);

// Writes (or replaces) the station's row; the server stamps the time. Every text is made valid
// UTF-8 first.
bool WriteStationState(CentralConnection& central, const StationState& state, CentralFault* fault);

// This machine's host name; empty when unknown.
std::string HostName();

}  // namespace korvalin
