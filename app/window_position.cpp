// Scanning and formatting of the saved window position.
#include "app/window_position.h"

#include "image/decimal_scan.h"

#include <algorithm>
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

namespace {

bool Overlap(const ScreenRect& a, const ScreenRect& b) {
    // 64-bit sums: a saved position may lie anywhere in the 32-bit range.
    return int64_t{a.Left} < int64_t{b.Left} + b.Width &&
           int64_t{b.Left} < int64_t{a.Left} + a.Width &&
           int64_t{a.Top} < int64_t{b.Top} + b.Height && int64_t{b.Top} < int64_t{a.Top} + a.Height;
}

// The start of a span of `length` moved into [start, start + room); its start when it is wider.
int MoveInto(int position, int length, int start, int room) {
    const int64_t last = std::max(int64_t{start}, int64_t{start} + room - length);
    return static_cast<int>(std::clamp<int64_t>(position, start, last));
}

}  // namespace

ScreenRect PlaceOnScreen(const ScreenRect& wanted, const std::vector<ScreenRect>& screens) {
    const bool visible = std::any_of(screens.begin(), screens.end(), [&](const ScreenRect& screen) {
        return Overlap(wanted, screen);
    });
    if (visible || screens.empty()) {
        return wanted;
    }
    const ScreenRect& screen = screens.front();
    ScreenRect placed = wanted;
    placed.Left = MoveInto(wanted.Left, wanted.Width, screen.Left, screen.Width);
    placed.Top = MoveInto(wanted.Top, wanted.Height, screen.Top, screen.Height);
    return placed;
}

}  // namespace korvalin
