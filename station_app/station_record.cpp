// The station's job record.
#include "station_app/station_record.h"

#include "central/job_recording.h"

namespace korvalin {

std::unique_ptr<IJobRecord> OpenStationRecord(const StationConfig& config,
                                              const std::string& appDirectory,
                                              const std::function<void(const std::string&)>& warn) {
    JobRecordSetup setup;
    setup.History.ProgramFolder = appDirectory;
    setup.History.Operator = config.Operator;
    setup.History.Lot = config.Lot;
    // The station file's name (default: KORVALIN_STATION, else the host name).
    setup.History.StationName = config.Name;
    // The tiles' names go into the rows beside the port paths.
    for (const SlotName& slot : config.Slots) {
        setup.History.SlotNames.emplace(slot.Port, slot.Label);
    }
    setup.History.Warning = warn;
    // Checked when the station file was read: no password, a string libpq can read.
    setup.Central = config.Central;
    setup.UploaderLine = warn;
    return OpenJobRecord(setup);
}

}  // namespace korvalin
