// A tone player without sound: waits as long as the tone would last.
#pragma once

#include "link/tone_player.h"

namespace korvalin {

class SilentTonePlayer final : public ITonePlayer {
  public:
    void Beep(uint32_t frequencyHz, uint32_t durationMs) override;
};

}  // namespace korvalin
