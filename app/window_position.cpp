// Scanning and formatting of the saved window position.
#include "app/window_position.h"

#include <cstdint>
#include <limits>

namespace korvalin {
namespace {

bool IsScanBlank(char c) {
    // The C locale's white space, as %d skips it.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads one "%d" at pos; advances pos past it and returns true when a number was read.
bool ScanInt(std::string_view text, size_t& pos, int32_t& value) {
    size_t at = pos;
    while (at < text.size() && IsScanBlank(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at >= text.size() || !IsDigit(text[at])) {
        return false;
    }
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    while (at < text.size() && IsDigit(text[at])) {
        if (magnitude <= kLimit) {
            magnitude = magnitude * 10 + (text[at] - '0');
        }
        ++at;
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    value =
        static_cast<int32_t>(signedValue < kMin ? kMin : (signedValue > kMax ? kMax : signedValue));
    pos = at;
    return true;
}

}  // namespace

ScannedPosition ScanPosition(std::string_view text) {
    ScannedPosition result;
    size_t pos = 0;
    if (!ScanInt(text, pos, result.Top)) {
        return result;
    }
    result.Count = 1;
    if (pos >= text.size() || text[pos] != ',') {
        return result;
    }
    ++pos;
    if (ScanInt(text, pos, result.Left)) {
        result.Count = 2;
    }
    return result;
}

std::string FormatPosition(int32_t top, int32_t left) {
    return std::to_string(top) + "," + std::to_string(left);
}

}  // namespace korvalin
