// What the pages show, read from the central tables on every request: the stations now, the
// yields of a period, one device's jobs. Every value is bound; each answer is JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "central/central_connection.h"

namespace korvalin::line {

// A station not heard for this long is offline.
inline constexpr int kOfflineSeconds = 15;
// A yield from fewer serials than this is marked as uncertain.
inline constexpr int kFewSerials = 20;

// What korvalin-line is told at its start.
struct LineSettings {
    std::vector<std::string> ExpectedStations;  // shown even when never heard
    std::vector<std::string> ReferenceSerials;  // reference units: in no yield
};

// The rights the connection's role has to change korvalin_jobs ("INSERT, DELETE"); empty when it
// may only read. Nothing (fault set) when the server could not tell.
std::optional<std::string> WriteRightsOnJobs(CentralConnection& central, CentralFault* fault);

// The yields' selection: the period [From, To) as instants the server reads, optional filters,
// and the time zone whose hours and days the chart counts in.
struct YieldFilter {
    std::string From;
    std::string To;
    std::string Lot;
    std::string Image;
    std::string Station;
    std::string TimeZone = "UTC";
    bool ByDay = false;  // the chart's steps: days, else hours
};

// Every station's card: its state row (or none: expected, never heard), online or offline
// since when, and the figures of its jobs since todayStart (an instant).
std::optional<nlohmann::json> ReadLineNow(CentralConnection& central, const LineSettings& settings,
                                          const std::string& todayStart, CentralFault* fault);

// The Yield page: the station x slot grid, the yield over time (each serial in the hour or day of
// its first job in the period), the failures by reason and the devices per hour, each a table
// {"columns": [...], "rows": [[...], ...]}. A period's whole half hours are read from the counts
// kept by the database, its edges and the serials spread over half hours from their jobs.
std::optional<nlohmann::json> ReadYield(CentralConnection& central, const LineSettings& settings,
                                        const YieldFilter& filter, CentralFault* fault);

// The same answer always from the period's jobs, grouped by serial: slower over long periods.
std::optional<nlohmann::json> ReadYieldFromJobs(CentralConnection& central,
                                                const LineSettings& settings,
                                                const YieldFilter& filter, CentralFault* fault);

// One device's jobs on every station, newest first, and what it now holds.
std::optional<nlohmann::json> ReadDevice(CentralConnection& central, const std::string& serial,
                                         CentralFault* fault);

// A figure's percentage and whether it comes from too few serials to trust.
nlohmann::json YieldFigure(int64_t serials, int64_t good);

}  // namespace korvalin::line
