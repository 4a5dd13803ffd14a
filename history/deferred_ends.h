// The rows that found the history file held by another process: kept in memory and written by a
// thread of their own, in order, as soon as the file is free again, so that neither the job nor
// the next one waits; what is left is written at exit, waiting for the file then.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "history/history_db.h"
#include "history/history_row.h"

namespace korvalin {

// One write the file refused for now. Row is the row's id, or the stand-in (a negative number) of
// a start kept here; Start alone inserts that start, End alone ends Row, both record a whole row.
struct PendingWrite {
    std::optional<int64_t> Row;
    std::optional<JobStartRow> Start;
    std::optional<JobEndRow> End;
};

// A stand-in is a negative number; the history's own ids are positive.
inline bool IsStandIn(std::optional<int64_t> row) {
    return row.has_value() && *row < 0;
}

class DeferredEnds {
  public:
    // How often the thread tries again while writes wait.
    static constexpr std::chrono::milliseconds kRetryPeriod{200};

    // db: a connection of the thread's own to the history file.
    explicit DeferredEnds(std::unique_ptr<HistoryDb> db);
    ~DeferredEnds();  // stops the thread; call Drain first to keep what waits
    DeferredEnds(const DeferredEnds&) = delete;
    DeferredEnds& operator=(const DeferredEnds&) = delete;

    void Add(PendingWrite write);
    size_t Waiting() const;
    // The errors of writes the thread gave up on (a fault other than a busy file), once each.
    std::vector<std::string> TakeFailures();
    // Stops the thread and writes what is left, each waiting for the file up to wait; the
    // errors of the writes that could still not be made.
    std::vector<std::string> Drain(std::chrono::milliseconds wait);

  private:
    void Retry();
    // Writes what waits, in order, up to the first the file's holder still refuses (kept with
    // those after it, unless finally). Holds mutex_ not.
    void WriteWaiting(bool finally, std::vector<std::string>* errors);
    // One write; false (error set) when it could not be made.
    bool WriteOne(const PendingWrite& write, std::string* error);

    std::unique_ptr<HistoryDb> db_;  // used by one thread at a time: the retry thread, or Drain
    std::map<int64_t, int64_t> rowsOfStandIns_;  // kept starts written, by stand-in; as db_
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<PendingWrite> waiting_;
    std::vector<std::string> failures_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace korvalin
