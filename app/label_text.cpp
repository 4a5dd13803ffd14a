// The window's fonts and auto-sized label captions.
#include "app/label_text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QVariant>
#include <algorithm>

namespace korvalin {
namespace {

// Builds the window's fonts and fits labels to their captions. PlaceLabel stores the layout width
// on the label itself, and SetLabelText reads it back at each change, so a label widened by a long
// caption can shrink again.
constexpr const char* kLayoutWidthProperty = "layoutWidth";

}  // namespace

QFont WindowFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void PlaceLabel(QLabel* label, int left, int top, int width, int height, const QString& caption) {
    label->setProperty(kLayoutWidthProperty, width);
    label->setGeometry(left, top, width, height);
    SetLabelText(label, caption);
}

void SetLabelText(QLabel* label, const QString& caption) {
    label->setText(caption);
    const int layoutWidth = label->property(kLayoutWidthProperty).toInt();
    const int textWidth = label->sizeHint().width();
    // With a layout width of 36, a 50-pixel text gives 50 and a 20-pixel one 36.
    label->resize(std::max(layoutWidth, textWidth), label->height());
}

}  // namespace korvalin
