// The silent tone player.
#include "qt_common/tone_player.h"

#include <chrono>
#include <thread>

namespace korvalin {

void SilentTonePlayer::Beep(uint32_t /*frequencyHz*/, uint32_t durationMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(durationMs));
}

}  // namespace korvalin
