// The ends of jobs that found the history file held by another process: kept in memory and
// written by a thread of their own as soon as the file is free again, so that neither the job
// nor the next one waits; what is left is written at exit, waiting for the file then.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "history/history_db.h"
#include "history/history_row.h"

namespace korvalin {

// A row's end to write: the end of the started row Row, or, with Start, a whole row (a refusal).
struct PendingEnd {
    std::optional<int64_t> Row;
    std::optional<JobStartRow> Start;
    JobEndRow End;
};

class DeferredEnds {
  public:
    // How often the thread tries again while ends wait.
    static constexpr std::chrono::milliseconds kRetryPeriod{200};

    // db: a connection of the thread's own to the history file.
    explicit DeferredEnds(std::unique_ptr<HistoryDb> db);
    ~DeferredEnds();  // stops the thread; call Drain first to keep what waits
    DeferredEnds(const DeferredEnds&) = delete;
    DeferredEnds& operator=(const DeferredEnds&) = delete;

    void Add(PendingEnd end);
    size_t Waiting() const;
    // The errors of ends the thread gave up on (a fault other than a busy file), once each.
    std::vector<std::string> TakeFailures();
    // Stops the thread and writes what is left, each waiting for the file up to wait; the
    // errors of the ends that could still not be written.
    std::vector<std::string> Drain(std::chrono::milliseconds wait);

  private:
    void Retry();
    // Writes what waits; keeps what the file's holder still refuses. Holds mutex_ not.
    void WriteWaiting(std::vector<std::string>* errors);

    std::unique_ptr<HistoryDb> db_;  // used by one thread at a time: the retry thread, or Drain
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<PendingEnd> waiting_;
    std::vector<std::string> failures_;
    bool stopping_ = false;
    std::thread thread_;
};

// Writes one end; false (error set) when it could not be written.
bool WriteEnd(HistoryDb& db, const PendingEnd& end, std::string* error);

}  // namespace korvalin
