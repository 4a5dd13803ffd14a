// Builds a tone's samples: sine, half of full scale, 5 ms fade in and out against clicks.
#include "qt_common/tone_samples.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvalin {
namespace {

constexpr double kAmplitude = 16384.0;  // half of full scale: clearly audible, never clipped
constexpr uint32_t kFadeMs = 5;         // long enough to avoid a click, short against any beep

}  // namespace

std::vector<int16_t> ToneSamples(uint32_t frequencyHz, uint32_t durationMs, uint32_t sampleRate) {
    const auto count = static_cast<size_t>(uint64_t{sampleRate} * durationMs / 1000);
    std::vector<int16_t> samples(count, 0);
    if (frequencyHz == 0 || count == 0) {
        return samples;
    }
    const size_t fade = std::min(count / 2, static_cast<size_t>(sampleRate * kFadeMs / 1000));
    const double step = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    for (size_t i = 0; i < count; ++i) {
        const size_t edge = std::min(i, count - 1 - i);
        const double gain =
            edge < fade ? static_cast<double>(edge) / static_cast<double>(fade) : 1.0;
        samples[i] = static_cast<int16_t>(
            std::lround(kAmplitude * gain * std::sin(step * static_cast<double>(i))));
    }
    return samples;
}

}  // namespace korvalin
