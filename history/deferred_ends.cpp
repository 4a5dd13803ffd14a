// Rows written later, when the history file is free again.
#include "history/deferred_ends.h"

#include <iterator>
#include <utility>

namespace korvalin {

bool DeferredEnds::WriteOne(const PendingWrite& write, std::string* error) {
    // A whole row goes through Record, so both steps are written or neither is.
    if (write.Start && write.End) {
        return db_->Record(*write.Start, *write.End, error);
    }
    if (write.Start) {
        const std::optional<int64_t> id = db_->Start(*write.Start, error);
        if (id && write.Row) {
            rowsOfStandIns_[*write.Row] = *id;
        }
        return id.has_value();
    }
    std::optional<int64_t> row = write.Row;
    if (IsStandIn(row)) {
        const auto written = rowsOfStandIns_.find(*row);
        if (written == rowsOfStandIns_.end()) {
            *error = "history row not finished: its start was not recorded";
            return false;
        }
        row = written->second;
        rowsOfStandIns_.erase(written);
    }
    return row.has_value() && write.End && db_->Finish(*row, *write.End, error);
}

// thread_ is declared last, so the mutex, the condition variable and the lists exist before Retry
// starts to use them.
DeferredEnds::DeferredEnds(std::unique_ptr<HistoryDb> db)
    : db_(std::move(db)), thread_([this] { Retry(); }) {}

DeferredEnds::~DeferredEnds() {
    {
        // Set under the mutex, so that the thread cannot test the flag, miss the change and then
        // sleep through the notification. After Drain the thread is already joined and the join
        // below is skipped.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void DeferredEnds::Add(PendingWrite write) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(write));
    }
    wake_.notify_all();
}

// Counts the list alone; a batch the thread has taken out and is writing at this moment is not in
// it.
size_t DeferredEnds::Waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

std::vector<std::string> DeferredEnds::TakeFailures() {
    std::lock_guard lock(mutex_);
    return std::exchange(failures_, {});
}

void DeferredEnds::Retry() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (waiting_.empty()) {
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            continue;
        }
        // WriteWaiting locks mutex_ itself, and a std::mutex must not be locked twice by one
        // thread. Releasing it also keeps Add from waiting for the file.
        lock.unlock();
        WriteWaiting(false, nullptr);
        lock.lock();
        if (!waiting_.empty()) {
            // Only stopping ends this wait early; a write added meanwhile wakes the thread but
            // does not pass the test, so a busy file is tried once a period.
            wake_.wait_for(lock, kRetryPeriod, [this] { return stopping_; });
        }
    }
}

void DeferredEnds::WriteWaiting(bool finally, std::vector<std::string>* errors) {
    std::vector<PendingWrite> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(waiting_);
    }
    std::vector<std::string> failed;
    auto next = batch.begin();
    for (; next != batch.end(); ++next) {
        std::string error;
        if (WriteOne(*next, &error)) {
            continue;
        }
        // Any other fault drops this write, notes its error and goes on with the next.
        if (db_->LastFailureWasBusy() && !finally) {
            break;  // the holder still has the file: this and what follows, later, in order
        }
        failed.push_back(error);
    }
    std::lock_guard lock(mutex_);
    // What is left goes in front of writes added meanwhile. With A, B and C taken, A written, B
    // busy and D added, the list becomes B, C, D.
    waiting_.insert(waiting_.begin(), std::make_move_iterator(next),
                    std::make_move_iterator(batch.end()));
    std::vector<std::string>& report = errors != nullptr ? *errors : failures_;
    report.insert(report.end(), failed.begin(), failed.end());
}

std::vector<std::string> DeferredEnds::Drain(std::chrono::milliseconds wait) {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    // Must follow the join, since the thread may be using db_ until then. The wait applies to each
    // write, so several can add up to more.
    db_->SetBusyWait(wait);
    std::vector<std::string> errors;
    // With finally set nothing is put back: a write the file still refuses ends up in errors.
    WriteWaiting(true, &errors);
    return errors;
}

}  // namespace korvalin
