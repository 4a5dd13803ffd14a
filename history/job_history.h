// The history as a front end uses it around its jobs: rows written at a job's start and end and
// for a refusal, with the clock and the station filled in. A history that cannot be used never
// stops a job: its first fault is reported once through the warning, and it stays quiet after.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "history/history_db.h"
#include "history/history_row.h"

namespace korvalin {

class JobHistory {
  public:
    using Warning = std::function<void(const std::string&)>;

    // Opens the file at path now; a fault, or a corrupt file moved aside, is warned about here.
    JobHistory(std::string path, Warning warning);

    const std::string& Path() const { return path_; }

    // The job's first row; its id for Finish, or nothing when the history is not in use.
    std::optional<int64_t> StartJob(const JobFacts& facts);
    // A job that reached its completion.
    void FinishJob(std::optional<int64_t> row, const WriteOutcome& outcome,
                   const JobCounters& counters);
    // A job its front end ended before its completion.
    void InterruptJob(std::optional<int64_t> row, const std::string& message);
    // A refusal before any job.
    void RecordRefusal(const JobFacts& facts, const std::string& message);

  private:
    void Fault(const std::string& text);
    void Warn(const std::string& line);
    double SecondsSinceStart() const;

    std::string path_;
    Warning warning_;
    std::unique_ptr<HistoryDb> db_;
    bool warned_ = false;
    std::chrono::steady_clock::time_point jobStart_;
};

// This machine's host name, the program's version and the current UTC time.
RowContext CurrentRowContext();
std::string NowStamp();

}  // namespace korvalin
