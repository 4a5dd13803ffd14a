// The job's texts and its progress percentage.
#include "flash/job_text.h"

#include <cstdarg>
#include <cstdio>

namespace korvalin {

// Text is formatted in two passes, one to measure and one to write, and the prefix and the
// percentage are small sums on ticks and block counts.
std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // A pass uses up its va_list, so measuring works on a copy.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        // One byte more for the terminating NUL, cut off again below.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    va_end(args);
    return text;
}

std::string ElapsedPrefix(uint32_t nowTick, uint32_t startTick) {
    // The unsigned subtraction wraps: from 0xFFFFFFF0 to 0x10 is 32, printed as (00032).
    const auto elapsed = static_cast<int32_t>(nowTick - startTick);
    return FormatText("(%05d) ", elapsed);
}

int32_t ProgressPercent(uint16_t done, uint16_t total) {
    if (total == 0) {
        throw DivisionByZero();
    }
    const double share = static_cast<double>(done) / static_cast<double>(total);
    return static_cast<int32_t>(share * 100.0);
}

}  // namespace korvalin
