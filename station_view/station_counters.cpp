// The counters' arithmetic.
#include "station_view/station_counters.h"

namespace korvalin {

StationCounters Count(StationCounters counters, TilePhase outcomePhase) {
    switch (outcomePhase) {
        case TilePhase::Written:
            ++counters.Written;
            break;
        case TilePhase::Failed:
        case TilePhase::Protected:
            ++counters.Failed;
            break;
        case TilePhase::Refused:
            ++counters.Refused;
            break;
        case TilePhase::Stopped:
            ++counters.Stopped;
            break;
        default:
            break;
    }
    return counters;
}

double YieldPercent(const StationCounters& counters) {
    const uint32_t jobs = counters.Written + counters.Failed;
    return jobs == 0 ? 0.0 : 100.0 * counters.Written / jobs;
}

double DevicesPerHour(const StationCounters& counters, StationTime sinceOpened) {
    const double hours = std::chrono::duration<double, std::ratio<3600>>(sinceOpened).count();
    if (sinceOpened < std::chrono::seconds(1)) {
        return 0.0;
    }
    return counters.Written / hours;
}

}  // namespace korvalin
