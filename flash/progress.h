// The progress bar's percentage of a flashing job.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace korvalin {

// Raised when a job has no blocks to measure its progress against; ends the job as an error.
class DivisionByZero : public std::runtime_error {
  public:
    DivisionByZero() : std::runtime_error("Деление на ноль") {}
};

// done / total in floating point, times 100, truncated toward zero (1 of 3 is 33); may exceed
// 100. Throws DivisionByZero when total is 0.
int32_t ProgressPercent(uint16_t done, uint16_t total);

}  // namespace korvalin
