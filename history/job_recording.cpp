// The history file as a front end's job record.
#include "history/job_recording.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "history/history_location.h"
#include "history/job_history.h"

namespace korvalin {

// Finds the running program's folder through Linux's /proc and opens the job history at the place
// worked out from it.
std::string ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    std::string folder = exe.parent_path().string();
    // parent_path drops the separator: /opt/app/tool gives /opt/app, which becomes /opt/app/. The
    // root already ends in one.
    return folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

std::unique_ptr<IJobRecord> OpenJobRecord(HistoryWarning warn) {
    return std::make_unique<JobHistory>(HistoryPathFor(ExecutableFolder()), std::move(warn));
}

}  // namespace korvalin
