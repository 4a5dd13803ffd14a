// The station's job record.
#include "station_app/station_record.h"

#include "history/central_startup.h"
#include "history/history_location.h"
#include "history/job_history.h"
#include "history/uploading_job_record.h"

namespace korvalin {

std::unique_ptr<IJobRecord> OpenStationRecord(const StationConfig& config,
                                              const std::string& appDirectory,
                                              const std::function<void(const std::string&)>& warn) {
    auto history = std::make_unique<JobHistory>(HistoryPathFor(appDirectory), warn);
    history->SetOperatorAndLot(config.Operator, config.Lot);
    // The station file's name (default: KORVALIN_STATION, else the host name).
    history->SetStationName(config.Name);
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
