// Where a front end records its write jobs: the shared history file at its usual place, with the
// central uploader beside it when a central database is configured.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "history/job_history_open.h"
#include "history/job_record.h"
#include "image/container.h"

namespace korvalin {

struct JobRecordSetup {
    JobHistorySetup History;  // the file, the station's facts, the warning
    // From a station file: the central database to upload to (unset: the usual setting).
    std::optional<std::string> Central;
    // The uploader's lines, whole lines at a time, from its own thread.
    std::function<void(const std::string&)> UploaderLine;
};

// Opens the history (history/job_history_open.h) and starts the uploader beside it. In a build
// without the history the front end supplies a record that records nothing.
std::unique_ptr<IJobRecord> OpenJobRecord(const JobRecordSetup& setup);

}  // namespace korvalin
