// Where the station records its jobs: the shared history file, its rows carrying the station
// file's operator and lot, and the central history's uploader when one is configured (the
// station file's central key, else the usual setting).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "history/job_record.h"
#include "station_view/station_file.h"

namespace korvalin {

// warn is called with each warning line, on the thread that makes it.
std::unique_ptr<IJobRecord> OpenStationRecord(const StationConfig& config,
                                              const std::string& appDirectory,
                                              const std::function<void(const std::string&)>& warn);

}  // namespace korvalin
