// Tones played on a thread of their own, so that the window never waits for a tone to end.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "qt_common/tone_player.h"

namespace korvalin {

// Tones waiting beyond this many are dropped: a burst of outcomes is not played for minutes.
inline constexpr size_t kTonesWaiting = 4;

class ToneQueue {
  public:
    explicit ToneQueue(ITonePlayer& player);
    ~ToneQueue();  // the tone playing ends, the waiting ones are dropped
    ToneQueue(const ToneQueue&) = delete;
    ToneQueue& operator=(const ToneQueue&) = delete;

    void Play(uint32_t frequencyHz, uint32_t durationMs);

  private:
    struct Tone {
        uint32_t FrequencyHz;
        uint32_t DurationMs;
    };
    void Loop();

    ITonePlayer& player_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Tone> tones_;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace korvalin
