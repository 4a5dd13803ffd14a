// Formatting of the job's log texts: printf-style numbers and the elapsed-time prefix.
#pragma once

#include <cstdint>
#include <string>

namespace korvalin {

// Formats as the standard printf does.
[[gnu::format(printf, 1, 2)]] std::string FormatText(const char* format, ...);

// "(%05d) " with the milliseconds from startTick to nowTick, taken as a signed 32-bit difference
// so that the tick counter may wrap.
std::string ElapsedPrefix(uint32_t nowTick, uint32_t startTick);

}  // namespace korvalin
