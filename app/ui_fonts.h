// The window's fonts: Tahoma where it exists, else a condensed sans of similar width.
#pragma once

#include <QFont>

namespace korvalin {

// Families in order of preference; DejaVu Sans Condensed comes close to Tahoma's widths.
QFont WindowFont(int pixelSize, bool bold = false);

}  // namespace korvalin
