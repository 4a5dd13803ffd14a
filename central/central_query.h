// Reading the central table: the local history's filters, plus the station and the slot, every
// value bound; rows newest first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "central/central_connection.h"
#include "history/history_db.h"

namespace korvalin {

struct CentralFilter {
    HistoryFilter Local;  // serial, span, result, limit as for the station's file
    std::string Station;  // empty: every station
    std::string Slot;     // empty: every slot; else its port path or its name
};

// The SELECT with its values for filter ($1 ... $8).
std::string CentralQueryStatement();
PgValues CentralQueryValues(const CentralFilter& filter);

std::optional<std::vector<HistoryRow>> QueryCentral(CentralConnection& central,
                                                    const CentralFilter& filter,
                                                    CentralFault* fault);

}  // namespace korvalin
