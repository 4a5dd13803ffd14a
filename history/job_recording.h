// Where korvalin-cli records its write jobs: the shared history file, or nothing in a build
// without the history.
#pragma once

#include <memory>

#include "cli/run_events.h"
#include "history/job_record.h"

namespace korvalin::cli {

// Opens the history at its usual place (KORVALIN_HISTORY overrides it). A history that cannot
// be used warns once through output's RunWarning, and the jobs go on unrecorded. The result
// calls output from the thread that uses it.
std::unique_ptr<IJobRecord> OpenJobRecord(IRunOutput& output);

// The folder of this program's executable, ending in a separator; empty when unknown.
std::string ExecutableFolder();

}  // namespace korvalin::cli
