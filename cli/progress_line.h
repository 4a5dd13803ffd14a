// One device's progress line and when a plain (non-terminal) output prints it.
#pragma once

#include <cstdint>
#include <string>

namespace korvalin::cli {

inline constexpr int32_t kBarWidth = 30;       // characters between the brackets
inline constexpr int32_t kPlainLineStep = 10;  // percent between two plain lines of a device

// "00123 [###############...............]  50%"; a percent above 100 shows a full bar and 100.
std::string ProgressLine(const std::string& serial, int32_t percent);

// The step of percent a plain output has reached: 0 for 0 to 9, 1 for 10 to 19, ... 10 for 100.
int32_t PlainStep(int32_t percent);

}  // namespace korvalin::cli
