// The history file as korvalin-cli's job record.
#include "cli/job_recording.h"

#include <filesystem>
#include <ostream>
#include <system_error>

#include "cli/history_central_upload.h"
#include "history/central_startup.h"
#include "history/history_location.h"
#include "history/job_history.h"

namespace korvalin::cli {

// Finds the program's own folder and opens the job record from it. OpenJobRecord hands that folder
// to the history and to the uploader, then joins both in one record that owns them.
std::string ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    std::string folder = exe.parent_path().string();
    // parent_path drops the closing slash: /opt/bench/tool gives /opt/bench, so one is added; the
    // root folder already ends in one.
    return folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

std::unique_ptr<IJobRecord> OpenJobRecord(IRunOutput& output, const CliOptions& options,
                                          std::ostream& err) {
    auto history = std::make_unique<JobHistory>(
        HistoryPathFor(ExecutableFolder()),
        [&output](const std::string& line) { output.RunWarning(line); });
    history->SetOperatorAndLot(options.Operator, options.Lot);
    // Read before history is moved into the record below.
    const std::string path = history->Path();
    auto uploader = StartCentralUploader(path, ExecutableFolder(), [&err](const std::string& line) {
        err << ("korvalin-cli: " + line + "\n") << std::flush;
    });
    return std::make_unique<UploadingJobRecord>(std::move(history), std::move(uploader));
}

}  // namespace korvalin::cli
