// The history as a front end uses it around its jobs: rows written at a job's start and end and
// for a refusal, with the clock and the station filled in. A history that cannot be used never
// stops a job: its first fault is reported once through the warning, and it stays quiet after.
// Several jobs may run at once (korvalin-cli --all): each row keeps its own start time. One
// thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "history/history_db.h"
#include "history/history_row.h"
#include "history/job_record.h"

namespace korvalin {

class JobHistory final : public IJobRecord {
  public:
    using Warning = std::function<void(const std::string&)>;

    // Opens the file at path now; a fault, or a corrupt file moved aside, is warned about here.
    JobHistory(std::string path, Warning warning);

    const std::string& Path() const { return path_; }
    // Who runs the station and the lot it works on, written into every row from now on.
    void SetOperatorAndLot(std::string operatorName, std::string lot);

    // The job's first row; its id for Finish, or nothing when the history is not in use.
    std::optional<int64_t> StartJob(const JobFacts& facts) override;
    // A job that reached its completion.
    void FinishJob(std::optional<int64_t> row, const WriteOutcome& outcome,
                   const JobCounters& counters) override;
    // A job its front end ended before its completion.
    void InterruptJob(std::optional<int64_t> row, const std::string& message,
                      const JobCounters& counters = {}) override;
    // A refusal before any job.
    void RecordRefusal(const JobFacts& facts, const std::string& message) override;

  private:
    void Fault(const std::string& text);
    void Warn(const std::string& line);
    // The seconds since the row's job started; the row's start is forgotten.
    double TakeSeconds(int64_t row);
    RowContext Context() const;

    std::string path_;
    Warning warning_;
    std::unique_ptr<HistoryDb> db_;
    bool warned_ = false;
    std::string operator_;
    std::string lot_;
    std::map<int64_t, std::chrono::steady_clock::time_point> jobStarts_;  // by row id
};

// The station's name in its rows: this variable's value when set, else the host name.
inline constexpr const char* kStationVariable = "KORVALIN_STATION";

// The station's name, the program's version, the current UTC time and a new job id.
RowContext CurrentRowContext();
std::string NowStamp();

}  // namespace korvalin
