// The history as a front end uses it around its jobs: rows written at a job's start and end and
// for a refusal, with the clock and the station filled in. A history that cannot be used never
// stops a job: its first fault is reported once through the warning, and it stays quiet after.
// Several jobs may run at once (korvalin-cli --all): each row keeps its own start time. A job's
// start or end that finds the file held by another process is kept and written as soon as the
// file is free, by a thread of its own (DeferredEnds), and at exit at the latest. One thread at a
// time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "history/deferred_ends.h"
#include "history/history_db.h"
#include "history/history_row.h"
#include "history/job_record.h"

namespace korvalin {

// At exit, how long the rows still waiting may wait for another process to let the file go.
inline constexpr std::chrono::seconds kHistoryExitWait{30};
// How long a job's first row waits for another process's write: a start is one short insert, so
// a file held longer is held by something slow, and the start is kept for the later writer.
inline constexpr std::chrono::milliseconds kHistoryStartWait{200};

class JobHistory final : public IJobRecord {
  public:
    using Warning = std::function<void(const std::string&)>;

    // Opens the file at path now; a fault, or a corrupt file moved aside, is warned about here.
    JobHistory(std::string path, Warning warning);
    // Writes the ends that still wait for the file, waiting for it up to kHistoryExitWait.
    ~JobHistory() override;
    JobHistory(const JobHistory&) = delete;
    JobHistory& operator=(const JobHistory&) = delete;

    const std::string& Path() const { return path_; }
    // Writes the rows still waiting for the file now, waiting for it up to kHistoryExitWait: at
    // the end of a run, before the uploader's last pass, so that the last job goes up too.
    void WriteWaitingRows();
    // Who runs the station and the lot it works on, written into every row from now on.
    void SetOperatorAndLot(std::string operatorName, std::string lot);
    // The station's name in the rows from now on, where the front end knows it (a station
    // file); empty: DefaultStationName().
    void SetStationName(std::string name);
    // The station's name as the rows give it.
    std::string StationName() const;
    // The operator's names of the slots, by port path (the station file's), written into the rows
    // of the devices in them from now on; a slot not named gets an empty name.
    void SetSlotNames(std::map<std::string, std::string> names);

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
    // Writes an end at once if the file is free, else leaves it to deferred_.
    void WriteEnd(PendingWrite end);
    // What the later writer could not write, as this thread's warning.
    void ReportLaterFaults();
    void Fault(const std::string& text);
    void Warn(const std::string& line);
    // The seconds since the row's job started; the row's start is forgotten.
    double TakeSeconds(int64_t row);
    RowContext Context() const;
    // The job's first row, with its slot's name.
    JobStartRow StartRow(const JobFacts& facts, const RowContext& context) const;

    std::string path_;
    Warning warning_;
    std::unique_ptr<HistoryDb> db_;
    std::unique_ptr<DeferredEnds> deferred_;  // null when the file is not in use
    bool warned_ = false;
    std::string operator_;
    std::string lot_;
    std::string station_;
    std::map<std::string, std::string> slotNames_;                        // by port path
    std::map<int64_t, std::chrono::steady_clock::time_point> jobStarts_;  // by row id
    int64_t nextStandIn_ = -1;  // for the next start kept for the later writer
};

// The station's name in its rows: this variable's value when set, else the host name. It names
// the station for every program (the station window's file has KORVALIN_STATION_FILE).
inline constexpr const char* kStationVariable = "KORVALIN_STATION";

// KORVALIN_STATION when set and not empty, else the host name: the name of a station that its
// station file does not name.
std::string DefaultStationName();

// The station's name, the program's version, the current UTC time and a new job id.
RowContext CurrentRowContext();
std::string NowStamp();

}  // namespace korvalin
