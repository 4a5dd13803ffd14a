// How a front end records its jobs, seen from the front end: free of SQLite and of any library
// the history needs, so that a build without the history uses NullJobRecord instead. JobHistory
// (history/job_history.h) is the implementation on the history file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "history/history_row.h"
#include "history/station_state.h"

namespace korvalin {

// What a front end knows of the central database its rows go up to, for its screen.
enum class CentralReach {
    NotConfigured,  // no central database: the rows stay in the station's file
    Unknown,        // configured, not tried yet
    Reachable,      // the server answered the last try
    Unreachable,    // the last try failed: the rows wait on the station
};

struct CentralStatus {
    CentralReach Reach = CentralReach::NotConfigured;
    int64_t RowsWaiting = 0;  // finished rows not yet sent, as of the last try
};

class IJobRecord {
  public:
    virtual ~IJobRecord() = default;

    // The job's first row; its id for FinishJob or InterruptJob, or nothing when not recorded.
    virtual std::optional<int64_t> StartJob(const JobFacts& facts) = 0;
    // A job that reached its completion.
    virtual void FinishJob(std::optional<int64_t> row, const WriteOutcome& outcome,
                           const JobCounters& counters) = 0;
    // A job its front end ended before its completion; counters say how far it got.
    virtual void InterruptJob(std::optional<int64_t> row, const std::string& message,
                              const JobCounters& counters = {}) = 0;
    // A refusal before any job.
    virtual void RecordRefusal(const JobFacts& facts, const std::string& message) = 0;
    // The station's state now, for the line's dashboard; a record without a central database
    // drops it. Cheap, and never waits: call it on every change.
    virtual void PublishState(const StationState& /*state*/) {}
    // The central database's state as the uploader last saw it. Cheap, and never waits.
    virtual CentralStatus Central() const { return {}; }
};

// Records nothing: a build without the history.
class NullJobRecord final : public IJobRecord {
  public:
    std::optional<int64_t> StartJob(const JobFacts& /*facts*/) override { return std::nullopt; }
    void FinishJob(std::optional<int64_t> /*row*/, const WriteOutcome& /*outcome*/,
                   const JobCounters& /*counters*/) override {}
    void InterruptJob(std::optional<int64_t> /*row*/, const std::string& /*message*/,
                      const JobCounters& /*counters*/ = {}) override {}
    void RecordRefusal(const JobFacts& /*facts*/, const std::string& /*message*/) override {}
};

}  // namespace korvalin
