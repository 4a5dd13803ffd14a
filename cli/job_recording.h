// Where korvalin-cli records its write jobs: the shared history file, or nothing in a build
// without the history.
#pragma once

#include <iosfwd>
#include <memory>

#include "cli/cli_options.h"
#include "cli/run_events.h"
#include "history/job_record.h"

namespace korvalin::cli {

// Opens the history at its usual place (KORVALIN_HISTORY overrides it), its rows carrying the
// options' operator and lot. A history that cannot be used warns once through output's
// RunWarning, and the jobs go on unrecorded. The result calls output from the thread that uses
// it. With a central database configured, an uploader sends the rows on its own thread; its
// lines go to err, whole lines at a time.
std::unique_ptr<IJobRecord> OpenJobRecord(IRunOutput& output, const CliOptions& options,
                                          std::ostream& err);

// The folder of this program's executable, ending in a separator; empty when unknown.
std::string ExecutableFolder();

}  // namespace korvalin::cli
