// The station window's fonts at its current dpi, shared by the header and the tiles.
#pragma once

#include <windows.h>

#include "win32/ui_font.h"

namespace korvalin::win32 {

struct StationFonts {
    Font Normal;
    Font Medium;  // whether the station is armed
    Font Large;   // the header's lines and a tile's name and state: read from across the bench

    static StationFonts At(UINT dpi) {
        constexpr int kMediumPoints = 11;
        constexpr int kLargePoints = 14;
        return {MakeTahoma(kNormalPoints, false, dpi), MakeTahoma(kMediumPoints, true, dpi),
                MakeTahoma(kLargePoints, true, dpi)};
    }
};

}  // namespace korvalin::win32
