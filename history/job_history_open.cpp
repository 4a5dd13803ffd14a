// A front end's job history at its usual place, with the station's facts set.
#include "history/job_history_open.h"

#include "history/history_location.h"
#include "history/job_history.h"

namespace korvalin {

std::unique_ptr<JobHistory> OpenJobHistory(const JobHistorySetup& setup) {
    const std::string path = HistoryPathFor(setup.ProgramFolder);
    if (setup.Opening) {
        setup.Opening(path);
    }
    auto history = std::make_unique<JobHistory>(path, setup.Warning);
    history->SetOperatorAndLot(setup.Operator, setup.Lot);
    history->SetStationName(setup.StationName);
    history->SetSlotNames(setup.SlotNames);
    return history;
}

}  // namespace korvalin
