// The window's text: its fonts, and label captions that size the label to its text as the
// layout's auto-sized labels do (position and height stay, the width is the text's but never less
// than the layout's width).
#pragma once

#include <QFont>
#include <QString>

class QLabel;

namespace korvalin {

// Tahoma where it exists, else DejaVu Sans Condensed, which comes close to Tahoma's widths.
QFont WindowFont(int pixelSize, bool bold = false);

// Gives a label its layout geometry and caption; the layout width is kept as its least width.
void PlaceLabel(QLabel* label, int left, int top, int width, int height, const QString& caption);

// Sets the caption and fits the width to it.
void SetLabelText(QLabel* label, const QString& caption);

}  // namespace korvalin
