// The hand-over queue.
#include "flash/hand_over_queue.h"

#include <utility>

namespace korvalin {

// Calls from other threads wait in one deque under one mutex until the owner takes them out singly
// and runs them with the mutex released, so a running call may itself post. Post signals queued_
// for RunUntil, and Take signals taken_ for WaitUntilTaken. Close sets closed_ and wakes both,
// after which posts are dropped.
HandOverQueue::HandOverQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

void HandOverQueue::Post(std::function<void()> call) {
    const std::lock_guard lock(mutex_);
    if (closed_) {
        return;
    }
    queue_.push_back(std::move(call));
    queued_.notify_one();
    if (wake_) {
        wake_();
    }
}

// The next queued call, or none; with the lock held.
std::function<void()> HandOverQueue::Take() {
    if (closed_ || queue_.empty()) {
        return {};
    }
    std::function<void()> next = std::move(queue_.front());
    queue_.pop_front();
    // Signalled when the last call is taken, not when it has finished: a waiter may go on while
    // that call still runs.
    if (queue_.empty()) {
        taken_.notify_all();
    }
    return next;
}

void HandOverQueue::Drain() {
    for (;;) {
        std::function<void()> next;
        {
            const std::lock_guard lock(mutex_);
            next = Take();
        }
        if (!next) {
            return;
        }
        next();
    }
}

bool HandOverQueue::RunUntil(const std::function<bool()>& done, Duration patience) {
    const auto start = std::chrono::steady_clock::now();
    // Adding Duration::max() to start would overflow, so patience is compared with the room left
    // on the clock; if it does not fit, the wait has no deadline.
    const bool bounded = patience < std::chrono::steady_clock::time_point::max() - start;
    const auto deadline = bounded ? start + patience : std::chrono::steady_clock::time_point::max();
    while (!done()) {
        std::function<void()> next;
        {
            std::unique_lock lock(mutex_);
            const auto ready = [&] { return closed_ || !queue_.empty(); };
            if (bounded) {
                // The deadline covers the whole run, yet a call already queued is still taken
                // after it has passed.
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
        next();
    }
    return true;
}

void HandOverQueue::WaitUntilTaken() {
    std::unique_lock lock(mutex_);
    taken_.wait(lock, [&] { return closed_ || queue_.empty(); });
}

void HandOverQueue::Close() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        queue_.clear();
    }
    queued_.notify_all();
    taken_.notify_all();
}

}  // namespace korvalin
