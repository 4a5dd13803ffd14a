// The display check made before Qt starts.
#include <gtest/gtest.h>

#include "qt_common/display_check.h"

namespace korvalin {
namespace {

TEST(DisplayMissing, OnlyWhenX11WouldBeUsedWithoutADisplay) {
    struct Case {
        const char* Name;
        DisplaySettings Settings;
        bool Missing;
    };
    // Settings gives the platform, the X display and the Wayland display, in that order. With no
    // platform chosen, either display is enough; with xcb, even with options after a colon, only
    // the X display counts, so "wayland-0" does not help.
    const Case cases[] = {
        {"nothing set", {}, true},
        {"an X display", {"", ":0", ""}, false},
        {"a Wayland display", {"", "", "wayland-0"}, false},
        {"xcb chosen without a display", {"xcb", "", "wayland-0"}, true},
        {"xcb chosen with a display", {"xcb", ":1", ""}, false},
        {"xcb with options, no display", {"xcb:nograb", "", ""}, true},
        {"offscreen needs no display", {"offscreen", "", ""}, false},
        {"wayland is left to Qt", {"wayland", "", ""}, false},
        {"a list of platforms is left to Qt", {"wayland;xcb", "", ""}, false},
    };
    for (const Case& c : cases) {
        // A failure then names its row, as the rows share one expectation.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DisplayMissing(c.Settings), c.Missing);
    }
}

}  // namespace
}  // namespace korvalin
