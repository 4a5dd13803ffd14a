// Scanning and formatting of the saved window position.
#include "form/window_position.h"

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

// The length of [start, start + length) that lies in [roomStart, roomStart + room); 64-bit, since a
// saved position may lie anywhere in the 32-bit range.
int64_t Shared(int64_t start, int64_t length, int64_t roomStart, int64_t room) {
    const int64_t from = std::max(start, roomStart);
    const int64_t to = std::min(start + length, roomStart + room);
    return std::max<int64_t>(0, to - from);
}

int64_t SharedArea(const ScreenRect& window, const ScreenRect& screen) {
    return Shared(window.Left, window.Width, screen.Left, screen.Width) *
           Shared(window.Top, window.Height, screen.Top, screen.Height);
}

// The screen shows the title bar (at least half its height, over a third of the width) and a
// third of the window's area.
bool Reachable(const ScreenRect& window, int titleBarHeight, const ScreenRect& screen) {
    const int64_t titleHeight = std::min(titleBarHeight, window.Height);
    const bool titleShown =
        2 * Shared(window.Top, titleHeight, screen.Top, screen.Height) >= titleHeight &&
        3 * Shared(window.Left, window.Width, screen.Left, screen.Width) >= int64_t{window.Width};
    const int64_t area = int64_t{window.Width} * window.Height;
    return titleShown && 3 * SharedArea(window, screen) >= area;
}

// The start of a span of `length` moved into [start, start + room); its start when it is wider.
int MoveInto(int position, int length, int start, int room) {
    const int64_t last = std::max(int64_t{start}, int64_t{start} + room - length);
    return static_cast<int>(std::clamp<int64_t>(position, start, last));
}

}  // namespace

ScreenRect PlaceOnScreen(const ScreenRect& wanted, int titleBarHeight,
                         const std::vector<ScreenRect>& screens) {
    const bool reachable = std::any_of(screens.begin(), screens.end(), [&](const ScreenRect& s) {
        return Reachable(wanted, titleBarHeight, s);
    });
    if (reachable || screens.empty()) {
        return wanted;
    }
    const auto most = std::max_element(screens.begin(), screens.end(),
                                       [&](const ScreenRect& a, const ScreenRect& b) {
                                           return SharedArea(wanted, a) < SharedArea(wanted, b);
                                       });
    // max_element keeps the first of equals: the first screen when none shows any of it.
    const ScreenRect& screen = *most;
    ScreenRect placed = wanted;
    placed.Left = MoveInto(wanted.Left, wanted.Width, screen.Left, screen.Width);
    placed.Top = MoveInto(wanted.Top, wanted.Height, screen.Top, screen.Height);
    return placed;
}

}  // namespace korvalin
