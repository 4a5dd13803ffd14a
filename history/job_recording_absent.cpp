// A build without the history (KORVALIN_WITH_HISTORY off): jobs are not recorded.
#include "history/job_recording.h"

namespace korvalin {

std::unique_ptr<IJobRecord> OpenJobRecord(HistoryWarning /*warn*/) {
    return std::make_unique<NullJobRecord>();
}

}  // namespace korvalin
