// Where a front end records its write jobs: the shared history file, or nothing in a build
// without the history.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "history/job_record.h"

namespace korvalin {

// Says, once, that the history cannot be used and the jobs go on unrecorded.
using HistoryWarning = std::function<void(const std::string& message)>;

// Opens the history at its usual place (KORVALIN_HISTORY overrides it). A history that cannot
// be used warns once through warn, and the jobs go on unrecorded. The result calls warn from
// the thread that uses it.
std::unique_ptr<IJobRecord> OpenJobRecord(HistoryWarning warn);

// The folder of this program's executable, ending in a separator; empty when unknown.
std::string ExecutableFolder();

}  // namespace korvalin
