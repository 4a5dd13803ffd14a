// Tones through ALSA: a sine on the default sound device, or a silent wait where there is none.
#pragma once

#include <atomic>
#include <string>

#include "link/clock.h"
#include "qt_common/tone_player.h"

namespace korvalin {

// Beep blocks for the tone's length. Without a usable sound device it waits the same length in
// silence; the first such time it writes one note to stderr, later times nothing.
class AlsaTonePlayer : public ITonePlayer {
  public:
    explicit AlsaTonePlayer(IClock& clock = RealClock(), std::string device = "default");

    void Beep(uint32_t frequencyHz, uint32_t durationMs) override;

  private:
    // Plays the whole tone; false (with why in reason) when the device cannot be used.
    bool Play(uint32_t frequencyHz, uint32_t durationMs, std::string& reason);
    void NoteOnce(const std::string& reason);

    IClock& clock_;
    std::string device_;
    std::atomic<bool> noted_{false};
};

}  // namespace korvalin
