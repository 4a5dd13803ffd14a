// The history file as a front end's job record.
#include "central/job_recording.h"

#include <filesystem>
#include <system_error>

#include "central/central_startup.h"
#include "central/uploading_job_record.h"
#include "history/history_location.h"
#include "history/job_history.h"

namespace korvalin {

// Joins a JobHistory and, where a central database is set, a running CentralUploader into one
// UploadingJobRecord that takes over both. ExecutableFolder gives the folder used for the history
// path and for the setting's lookup; it is empty when the link cannot be read.
std::string ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    std::string folder = exe.parent_path().string();
    // The result ends in exactly one slash: /opt/tool/app gives /opt/tool/, and /app gives /
    // unchanged.
    return folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

std::unique_ptr<IJobRecord> OpenJobRecord(const JobRecordSetup& setup) {
    auto history = std::make_unique<JobHistory>(HistoryPathFor(ExecutableFolder()), setup.Warning);
    history->SetOperatorAndLot(setup.Operator, setup.Lot);
    history->SetStationName(setup.StationName);
    // Read before history is moved away below. The uploader opens the file at this path itself
    // instead of sharing the JobHistory object.
    const std::string path = history->Path();
    std::unique_ptr<CentralUploader> uploader;
    if (setup.Central.has_value()) {
        // A station file's string, checked when the file was read: no password, one libpq reads.
        uploader = std::make_unique<CentralUploader>(
            CentralUploader::Setup{path, *setup.Central, setup.UploaderLine, UploadTiming{}});
        uploader->Start();
    } else {
        uploader = StartCentralUploader(path, ExecutableFolder(), setup.UploaderLine);
    }
    return std::make_unique<UploadingJobRecord>(std::move(history), std::move(uploader));
}

}  // namespace korvalin
