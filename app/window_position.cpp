// Scanning and formatting of the saved window position.
#include "app/window_position.h"

#include "image/decimal_scan.h"

#include <cstdint>
#include <optional>

namespace korvalin {
namespace {

// Reads one "%d" at pos; advances pos past it and returns true when a number was read.
bool ScanInt(std::string_view text, size_t& pos, int32_t& value) {
    const std::optional<int32_t> scanned = ScanDecimal(text, pos);
    if (scanned) {
        value = *scanned;
    }
    return scanned.has_value();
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
