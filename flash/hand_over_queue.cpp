// The hand-over queue.
#include "flash/hand_over_queue.h"

#include <utility>

namespace korvalin {

// A call on its way to the owner, and what became of it.
struct HandOverQueue::Pending {
    explicit Pending(std::function<void()> call) : Call(std::move(call)) {}
    std::function<void()> Call;
    bool Finished = false;
    std::exception_ptr Error;
};

HandOverQueue::HandOverQueue(std::function<void()> wake)
    : wake_(std::move(wake)), owner_(std::this_thread::get_id()) {}

void HandOverQueue::Synchronize(const std::function<void()>& call) {
    if (std::this_thread::get_id() == owner_) {
        call();
        return;
    }
    auto pending = std::make_shared<Pending>(call);
    std::unique_lock lock(mutex_);
    if (closed_) {
        throw HandOverClosed(closedReason_);
    }
    queue_.push_back(pending);
    queued_.notify_one();
    if (wake_) {
        wake_();
    }
    finished_.wait(lock, [&] { return pending->Finished || closed_; });
    if (!pending->Finished) {
        throw HandOverClosed(closedReason_);
    }
    // The error leaves the shared record here, so that the exception is released on this thread
    // and not by the owner's later release of the record.
    if (std::exception_ptr error = std::exchange(pending->Error, nullptr)) {
        lock.unlock();
        std::rethrow_exception(error);
    }
}

void HandOverQueue::Post(std::function<void()> call) {
    const std::lock_guard lock(mutex_);
    if (closed_) {
        return;
    }
    queue_.push_back(std::make_shared<Pending>(std::move(call)));
    queued_.notify_one();
    if (wake_) {
        wake_();
    }
}

// The next queued call, or null; with the lock held.
std::shared_ptr<HandOverQueue::Pending> HandOverQueue::Take() {
    if (closed_ || queue_.empty()) {
        return nullptr;
    }
    std::shared_ptr<Pending> next = std::move(queue_.front());
    queue_.pop_front();
    if (queue_.empty()) {
        taken_.notify_all();
    }
    return next;
}

// Runs one call without the lock, then tells its caller.
void HandOverQueue::Run(Pending& pending) {
    std::exception_ptr error;
    try {
        pending.Call();
    } catch (...) {
        error = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    pending.Error = std::move(error);  // the caller holds the only reference from here on
    pending.Finished = true;
    finished_.notify_all();
}

void HandOverQueue::Drain() {
    for (;;) {
        std::shared_ptr<Pending> next;
        {
            const std::lock_guard lock(mutex_);
            next = Take();
        }
        if (!next) {
            return;
        }
        Run(*next);
    }
}

bool HandOverQueue::RunUntil(const std::function<bool()>& done, Duration patience) {
    const auto start = std::chrono::steady_clock::now();
    const bool bounded = patience < std::chrono::steady_clock::time_point::max() - start;
    const auto deadline = bounded ? start + patience : std::chrono::steady_clock::time_point::max();
    while (!done()) {
        std::shared_ptr<Pending> next;
        {
            std::unique_lock lock(mutex_);
            const auto ready = [&] { return closed_ || !queue_.empty(); };
            if (bounded) {
                if (!queued_.wait_until(lock, deadline, ready)) {
                    return false;
                }
            } else {
                queued_.wait(lock, ready);
            }
            next = Take();
        }
        if (!next) {
            return false;  // closed: nothing will run any more
        }
        Run(*next);
    }
    return true;
}

void HandOverQueue::WaitUntilTaken() {
    std::unique_lock lock(mutex_);
    taken_.wait(lock, [&] { return closed_ || queue_.empty(); });
}

void HandOverQueue::Close(const std::string& reason) {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        closedReason_ = reason;
        queue_.clear();
    }
    finished_.notify_all();
    queued_.notify_all();
    taken_.notify_all();
}

}  // namespace korvalin
