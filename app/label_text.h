// Label captions that size the label to its text, as the layout's auto-sized labels do: position
// and height stay, the width is the text's but never less than the layout's width.
#pragma once

#include <QString>

class QLabel;

namespace korvalin {

// Gives a label its layout geometry and caption; the layout width is kept as its least width.
void PlaceLabel(QLabel* label, int left, int top, int width, int height, const QString& caption);

// Sets the caption and fits the width to it.
void SetLabelText(QLabel* label, const QString& caption);

}  // namespace korvalin
