// The saved window position "top,left": scanning it as sscanf("%d,%d") does, and formatting it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin {

// What a scan of "%d,%d" produced: how many numbers (0, 1 or 2) and their values. A number that
// was not scanned keeps 0 here; the caller decides what to keep.
struct ScannedPosition {
    int Count = 0;
    int32_t Top = 0;
    int32_t Left = 0;
};

// Scans like sscanf(text, "%d,%d"): blanks before each number are skipped, a number is an optional
// sign and at least one decimal digit, the comma must follow the first number directly, anything
// after the second number is ignored. Numbers beyond the 32-bit range are clamped to it.
ScannedPosition ScanPosition(std::string_view text);

// The "%d,%d" form written back to the settings file.
std::string FormatPosition(int32_t top, int32_t left);

// A rectangle on the desktop, in pixels.
struct ScreenRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// Where a window of the given size goes when asked to stand at `wanted`, its title bar being the
// top titleBarHeight pixels. It stays there when one screen shows at least half the title bar's
// height over a third of its width, and a third of its area; otherwise it is moved the
// shortest way into the screen that shows most of it (the first screen when none does), so that a
// saved position from a monitor that is gone, or one left hanging off an edge, is within reach.
// No screens: as wanted.
ScreenRect PlaceOnScreen(const ScreenRect& wanted, int titleBarHeight,
                         const std::vector<ScreenRect>& screens);

}  // namespace korvalin
