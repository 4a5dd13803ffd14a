// The samples of a tone: a sine of a given pitch and length, softened at both ends.
#pragma once

#include <cstdint>
#include <vector>

namespace korvalin {

// Mono signed 16-bit samples of a sine at frequencyHz lasting durationMs at sampleRate; a pitch of
// 0 gives silence of the same length.
std::vector<int16_t> ToneSamples(uint32_t frequencyHz, uint32_t durationMs, uint32_t sampleRate);

}  // namespace korvalin
