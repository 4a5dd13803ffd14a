// The tone thread.
#include "station_app/tone_queue.h"

namespace korvalin {

// Play and the tone thread share the deque and the ending flag under one mutex. Play queues a tone
// and wakes Loop, which takes the oldest and plays it with the mutex released, so Play can still
// queue meanwhile. The destructor sets the flag, wakes the thread and joins it, so the player must
// outlive the queue.
ToneQueue::ToneQueue(ITonePlayer& player) : player_(player), thread_([this] { Loop(); }) {}

ToneQueue::~ToneQueue() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
        tones_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

void ToneQueue::Play(uint32_t frequencyHz, uint32_t durationMs) {
    {
        const std::lock_guard lock(mutex_);
        if (tones_.size() >= kTonesWaiting) {
            return;
        }
        tones_.push_back(Tone{frequencyHz, durationMs});
    }
    wake_.notify_one();
}

void ToneQueue::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || !tones_.empty(); });
        if (ending_) {
            return;
        }
        const Tone tone = tones_.front();
        tones_.pop_front();
        lock.unlock();
        player_.Beep(tone.FrequencyHz, tone.DurationMs);
        lock.lock();
    }
}

}  // namespace korvalin
