// The display check before Qt starts.
#include "qt_common/display_check.h"

#include <cstdlib>

namespace korvalin {
namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

bool DisplayMissing(const DisplaySettings& settings) {
    if (settings.Platform.empty()) {
        // Qt's default on Linux: Wayland where a compositor is named, else X11.
        return settings.Display.empty() && settings.WaylandDisplay.empty();
    }
    // "xcb" with or without options ("xcb:..."); a list of platforms is left to Qt.
    const bool xcb = settings.Platform == "xcb" || settings.Platform.starts_with("xcb:");
    return xcb && settings.Display.empty();
}

DisplaySettings DisplaySettingsFromEnvironment() {
    return {Variable("QT_QPA_PLATFORM"), Variable("DISPLAY"), Variable("WAYLAND_DISPLAY")};
}

}  // namespace korvalin
