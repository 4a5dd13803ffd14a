// The station's state row in the central database: its JSON and the statement that writes it.
#pragma once

#include <string>
#include <vector>

#include "central/central_connection.h"
#include "history/station_state.h"

namespace korvalin {

inline constexpr const char* kStationsTable = "korvalin_stations";
// The channel the central database rings after each committed job and each station change.
inline constexpr const char* kLineChannel = "korvalin_line";

// The slots as the table's JSON array: [{"name","port","phase","percent","serial","reason"}].
std::string SlotsJson(const std::vector<PublishedSlot>& slots);

// Writes (or replaces) the station's row; the server stamps the time. Every text is made valid
// UTF-8 first.
bool WriteStationState(CentralConnection& central, const StationState& state, CentralFault* fault);

// This machine's host name; empty when unknown.
std::string HostName();

}  // namespace korvalin
