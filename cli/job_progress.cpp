// A job's progress as events.
#include "cli/job_progress.h"

namespace korvalin::cli {

// Turns one job's bar moves and warnings into run events under the device's serial; a repeated
// percent is dropped, and the sector is asked for only when an event goes out.
JobProgress::JobProgress(std::string serial, IRunOutput& output,
                         std::function<int32_t()> currentSector)
    : serial_(std::move(serial)), output_(output), currentSector_(std::move(currentSector)) {}

void JobProgress::SetProgress(int32_t percent) {
    if (percent == shownPercent_) {
        return;
    }
    shownPercent_ = percent;
    output_.Progress(serial_, percent, currentSector_());
}

void JobProgress::ShowError(const std::string& text) {
    output_.Warning(serial_, text);
}

}  // namespace korvalin::cli
