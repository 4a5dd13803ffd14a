// The job's texts and numbers: printf-style formatting, the elapsed-time prefix and the progress
// bar's percentage.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "text/render.h"

namespace korvalin {

// Formats as the standard printf does.
[[gnu::format(printf, 1, 2)]] std::string FormatText(const char* format, ...);

// "(%05d) " with the milliseconds from startTick to nowTick, taken as a signed 32-bit difference
// so that the tick counter may wrap.
std::string ElapsedPrefix(uint32_t nowTick, uint32_t startTick);

// Raised when a job has no blocks to measure its progress against; ends the job as an error.
class DivisionByZero : public std::runtime_error {
  public:
    DivisionByZero() : std::runtime_error(OperatorText(TextId::DivisionByZero)) {}
};

// done / total in floating point, times 100, truncated toward zero (1 of 3 is 33); may exceed
// 100. Throws DivisionByZero when total is 0.
int32_t ProgressPercent(uint16_t done, uint16_t total);

}  // namespace korvalin
