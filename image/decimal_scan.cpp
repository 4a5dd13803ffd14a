// Reading a decimal integer as "%d" does, saturating at the 32-bit range.
#include "image/decimal_scan.h"

#include <limits>

namespace korvalin {

// Walks the view by index and tests the end before each character, since a view need not end in a
// null. The caller's position is moved only after a digit has been found, so blanks or a lone sign
// consume nothing.
bool IsScanSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsScanDigit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<int32_t> ScanDecimal(std::string_view text, size_t& pos) {
    size_t at = pos;
    while (at < text.size() && IsScanSpace(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at >= text.size() || !IsScanDigit(text[at])) {
        return std::nullopt;
    }
    // One above the largest positive value, so that -2147483648 is reached exactly while
    // +2147483648 is cut to 2147483647.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; at < text.size() && IsScanDigit(text[at]); ++at) {
        // Past the limit, digits are still consumed but no longer added, so the magnitude never
        // exceeds 2147483647 * 10 + 9.
        if (magnitude < kLimit) {
            magnitude = magnitude * 10 + (text[at] - '0');
        }
    }
    pos = at;
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

}  // namespace korvalin
