// The station's job record.
#include "station_app/station_record.h"

#include <map>

#include "central/central_startup.h"
#include "central/uploading_job_record.h"
#include "history/history_location.h"
#include "history/job_history.h"

namespace korvalin {

std::unique_ptr<IJobRecord> OpenStationRecord(const StationConfig& config,
                                              const std::string& appDirectory,
                                              const std::function<void(const std::string&)>& warn) {
    auto history = std::make_unique<JobHistory>(HistoryPathFor(appDirectory), warn);
    history->SetOperatorAndLot(config.Operator, config.Lot);
    // The station file's name (default: KORVALIN_STATION, else the host name).
    history->SetStationName(config.Name);
    // The tiles' names go into the rows beside the port paths.
    std::map<std::string, std::string> slotNames;
    for (const SlotName& slot : config.Slots) {
        slotNames.emplace(slot.Port, slot.Label);
    }
    history->SetSlotNames(std::move(slotNames));
    const std::string path = history->Path();
    std::unique_ptr<CentralUploader> uploader;
    if (config.Central.has_value()) {
        // Checked when the station file was read: no password, a string libpq can read.
        uploader = std::make_unique<CentralUploader>(
            CentralUploader::Setup{path, *config.Central, warn, UploadTiming{}});
        uploader->Start();
    } else {
        uploader = StartCentralUploader(path, appDirectory, warn);
    }
    return std::make_unique<UploadingJobRecord>(std::move(history), std::move(uploader));
}

}  // namespace korvalin
