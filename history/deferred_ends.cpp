// Ends of jobs written later, when the history file is free again.
#include "history/deferred_ends.h"

#include <iterator>
#include <utility>

namespace korvalin {

bool WriteEnd(HistoryDb& db, const PendingEnd& end, std::string* error) {
    if (end.Start) {
        return db.Record(*end.Start, end.End, error);
    }
    return end.Row.has_value() && db.Finish(*end.Row, end.End, error);
}

DeferredEnds::DeferredEnds(std::unique_ptr<HistoryDb> db)
    : db_(std::move(db)), thread_([this] { Retry(); }) {}

DeferredEnds::~DeferredEnds() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void DeferredEnds::Add(PendingEnd end) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(end));
    }
    wake_.notify_all();
}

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
        lock.unlock();
        WriteWaiting(nullptr);
        lock.lock();
        if (!waiting_.empty()) {
            wake_.wait_for(lock, kRetryPeriod, [this] { return stopping_; });
        }
    }
}

void DeferredEnds::WriteWaiting(std::vector<std::string>* errors) {
    std::vector<PendingEnd> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(waiting_);
    }
    std::vector<PendingEnd> kept;
    std::vector<std::string> failed;
    for (PendingEnd& end : batch) {
        std::string error;
        if (WriteEnd(*db_, end, &error)) {
            continue;
        }
        if (db_->LastFailureWasBusy() && errors == nullptr) {
            kept.push_back(std::move(end));  // the holder still has the file: later
        } else {
            failed.push_back(error);
        }
    }
    std::lock_guard lock(mutex_);
    std::vector<std::string>& report = errors != nullptr ? *errors : failures_;
    report.insert(report.end(), failed.begin(), failed.end());
    waiting_.insert(waiting_.begin(), std::make_move_iterator(kept.begin()),
                    std::make_move_iterator(kept.end()));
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
    db_->SetBusyWait(wait);
    std::vector<std::string> errors;
    WriteWaiting(&errors);
    return errors;
}

}  // namespace korvalin
