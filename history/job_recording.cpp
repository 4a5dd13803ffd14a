// The history file as korvalin-cli's job record.
#include "cli/job_recording.h"

#include <filesystem>
#include <system_error>

#include "history/history_location.h"
#include "history/job_history.h"

namespace korvalin::cli {

std::string ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    std::string folder = exe.parent_path().string();
    return folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

std::unique_ptr<IJobRecord> OpenJobRecord(IRunOutput& output) {
    return std::make_unique<JobHistory>(
        HistoryPathFor(ExecutableFolder()),
        [&output](const std::string& line) { output.RunWarning(line); });
}

}  // namespace korvalin::cli
