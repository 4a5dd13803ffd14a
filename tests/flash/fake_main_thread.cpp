// A main-thread queue for tests.
#include "fake_main_thread.h"

#include <chrono>

namespace korvalin::test {

void QueueMainThread::Synchronize(const std::function<void()>& call) {
    // The owner runs the call directly: if it queued the call and waited, nobody would be left to
    // run it.
    if (std::this_thread::get_id() == owner_) {
        call();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    std::exception_ptr error;
    // Capturing locals by reference works because this function does not return before done is
    // set.
    Post([&] {
        ++synchronizeCalls_;
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(doneMutex);
        done = true;
        // Notified with the lock held, so the waiter cannot return and destroy doneWake during the
        // call.
        doneWake.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
    if (error) {
        std::rethrow_exception(error);
    }
}

void QueueMainThread::Post(std::function<void()> call) {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(call));
    wake_.notify_one();
}

// An empty queue means the calls were taken; the last may still be running.
void QueueMainThread::WaitUntilTaken() {
    std::unique_lock lock(mutex_);
    taken_.wait(lock, [&] { return queue_.empty(); });
}

bool QueueMainThread::RunUntil(const std::function<bool()>& done) {
    using namespace std::chrono;
    constexpr auto kHangGuard = seconds(60);
    // One deadline covers the whole run, not each wait.
    const auto deadline = steady_clock::now() + kHangGuard;
    while (!done()) {
        std::function<void()> call;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) {
                return false;
            }
            call = std::move(queue_.front());
            queue_.pop_front();
        }
        taken_.notify_all();
        // Run without the lock, so the call may itself post.
        call();
    }
    return true;
}

}  // namespace korvalin::test
