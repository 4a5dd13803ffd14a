// The window's fonts.
#include "app/ui_fonts.h"

#include <QStringList>

namespace korvalin {

// Builds a font from a list of preferred families, sized in pixels rather than in points that
// depend on the screen's DPI.
QFont WindowFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace korvalin
