// The history file as a front end's job record.
#include "central/job_recording.h"

#include "central/central_startup.h"
#include "central/uploading_job_record.h"
#include "history/job_history.h"

namespace korvalin {

std::unique_ptr<IJobRecord> OpenJobRecord(const JobRecordSetup& setup) {
    std::unique_ptr<JobHistory> history = OpenJobHistory(setup.History);
    const std::string path = history->Path();
    std::unique_ptr<CentralUploader> uploader;
    if (setup.Central.has_value()) {
        // A station file's string, checked when the file was read: no password, one libpq reads.
        uploader = std::make_unique<CentralUploader>(
            CentralUploader::Setup{path, *setup.Central, setup.UploaderLine, UploadTiming{}});
        uploader->Start();
    } else {
        uploader = StartCentralUploader(path, setup.History.ProgramFolder, setup.UploaderLine);
    }
    return std::make_unique<UploadingJobRecord>(std::move(history), std::move(uploader));
}

}  // namespace korvalin
