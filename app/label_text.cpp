// Auto-sized label captions.
#include "app/label_text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVariant>
#include <algorithm>

namespace korvalin {
namespace {

constexpr const char* kLayoutWidthProperty = "layoutWidth";

}  // namespace

void PlaceLabel(QLabel* label, int left, int top, int width, int height, const QString& caption) {
    label->setProperty(kLayoutWidthProperty, width);
    label->setGeometry(left, top, width, height);
    SetLabelText(label, caption);
}

void SetLabelText(QLabel* label, const QString& caption) {
    label->setText(caption);
    const int layoutWidth = label->property(kLayoutWidthProperty).toInt();
    const int textWidth = label->sizeHint().width();
    label->resize(std::max(layoutWidth, textWidth), label->height());
}

}  // namespace korvalin
