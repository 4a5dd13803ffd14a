// Fitting the message line's text.
#include "app/message_line.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

#include "app/label_text.h"

namespace korvalin {
namespace {

constexpr const char* kLineHeightProperty = "lineHeight";

bool FitsOneLine(const QLabel& line, const QString& text, int pixelSize) {
    const QFontMetrics metrics(WindowFont(pixelSize, true));
    return metrics.horizontalAdvance(text) <= line.contentsRect().width();
}

}  // namespace

void ShowWholeMessage(QLabel* line, const QString& text) {
    // The layout's height, kept the first time, so that a wrapped text does not leave it grown.
    if (!line->property(kLineHeightProperty).isValid()) {
        line->setProperty(kLineHeightProperty, line->height());
    }
    const int lineHeight = line->property(kLineHeightProperty).toInt();
    int size = kMessagePixelSize;
    while (size > kMessageLeastPixelSize && !FitsOneLine(*line, text, size)) {
        --size;
    }
    line->setFont(WindowFont(size, true));
    line->setText(text);
    const bool wraps = !FitsOneLine(*line, text, size);
    line->setWordWrap(wraps);
    line->resize(line->width(),
                 wraps ? std::max(lineHeight, line->heightForWidth(line->width())) : lineHeight);
    line->raise();
}

}  // namespace korvalin
