// Tones for the operator: the interface the window beeps through, and a player without sound.
#pragma once

#include <cstdint>

namespace korvalin {

// A tone of a given pitch and length; Beep returns only when the tone has ended.
class ITonePlayer {
  public:
    virtual ~ITonePlayer() = default;
    virtual void Beep(uint32_t frequencyHz, uint32_t durationMs) = 0;
};

// A tone player without sound: waits as long as the tone would last.
class SilentTonePlayer final : public ITonePlayer {
  public:
    void Beep(uint32_t frequencyHz, uint32_t durationMs) override;
};

}  // namespace korvalin
