// A tone of a given pitch and length; Beep returns only when the tone has ended.
#pragma once

#include <cstdint>

namespace korvalin {

class ITonePlayer {
  public:
    virtual ~ITonePlayer() = default;
    virtual void Beep(uint32_t frequencyHz, uint32_t durationMs) = 0;
};

}  // namespace korvalin
