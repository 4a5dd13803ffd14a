// Where a front end records its write jobs: the shared history file at its usual place, with the
// central uploader beside it when a central database is configured.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "history/job_record.h"
#include "image/container.h"
#include "station/station_events.h"

namespace korvalin {

struct JobRecordSetup {
    std::string Operator;  // who runs the station, in every job's row
    std::string Lot;       // the lot, in every job's row
    // From a station file: the station's name in every row (empty: KORVALIN_STATION, else the
    // host name) and the central database to upload to (unset: the usual setting).
    std::string StationName;
    std::optional<std::string> Central;
    // A history that cannot be used is said once through it, and the jobs go on unrecorded. It is
    // called from the thread that uses the record.
    std::function<void(const std::string&)> Warning;
    // The uploader's lines, whole lines at a time, from its own thread.
    std::function<void(const std::string&)> UploaderLine;
};

// Opens the history at its usual place (KORVALIN_HISTORY overrides it). In a build without the
// history the front end supplies a record that records nothing.
std::unique_ptr<IJobRecord> OpenJobRecord(const JobRecordSetup& setup);

// A station without tiles (korvalin-cli write --wait) publishes its state for the line: a sink that
// passes each event on to next and hands the tiles' state to record (history/station_publisher.h).
// Null in a build without the history.
std::unique_ptr<IStationEvents> StationStateSink(IStationEvents& next, IJobRecord& record,
                                                 const CurrentImage& image,
                                                 const std::string& operatorName,
                                                 const std::string& lot);

// The folder of this program's executable, ending in a separator; empty when unknown.
std::string ExecutableFolder();

}  // namespace korvalin
