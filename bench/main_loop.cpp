// The benchmark's main thread.
#include "bench/main_loop.h"

#include <exception>

namespace korvalin {

// Lets other threads have calls run on the thread that works the queue: Post appends, RunUntil
// takes them off in order, and Synchronize waits for its call, passing on its exception. The owner
// calls directly, since waiting for itself would never end.
void MainLoop::Synchronize(const std::function<void()>& call) {
    if (std::this_thread::get_id() == owner_) {
        call();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    std::exception_ptr error;
    Post([&] {
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
        // Held through notify_one, so the waiter cannot return and destroy doneWake while it is in
        // use.
        const std::lock_guard lock(doneMutex);
        done = true;
        doneWake.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
    if (error) {
        std::rethrow_exception(error);
    }
}

void MainLoop::Post(std::function<void()> call) {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(call));
    wake_.notify_one();
}

void MainLoop::RunUntil(const std::function<bool()>& done) {
    while (!done()) {
        std::function<void()> call;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return !queue_.empty(); });
            call = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs with mutex_ released, so a call may Post another.
        call();
    }
}

}  // namespace korvalin
