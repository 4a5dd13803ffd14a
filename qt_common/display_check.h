// Whether the window can find a display, judged before Qt starts: Qt's xcb platform aborts the
// program when it cannot connect, so the window says what is missing and ends instead.
#pragma once

#include <string>

namespace korvalin {

struct DisplaySettings {
    std::string Platform;        // QT_QPA_PLATFORM
    std::string Display;         // DISPLAY
    std::string WaylandDisplay;  // WAYLAND_DISPLAY
};

// True when Qt would use the X11 (xcb) platform, by choice or by default, and nothing names a
// display for it. Any other platform (offscreen, wayland, eglfs, ...) is left to Qt.
bool DisplayMissing(const DisplaySettings& settings);

DisplaySettings DisplaySettingsFromEnvironment();

}  // namespace korvalin
