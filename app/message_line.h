// The message line under the progress bar: one line of fixed width, whose text is always whole.
#pragma once

#include <QString>

class QLabel;

namespace korvalin {

// The line's own font size, and the least it shrinks to before it wraps.
inline constexpr int kMessagePixelSize = 16;
inline constexpr int kMessageLeastPixelSize = 10;

// Sets the text at the largest size, from the line's own down to the least, at which it fits the
// line's width; a text still too long wraps, and the line grows downwards over what lies below
// it (it is shown on top), so that no word is cut.
void ShowWholeMessage(QLabel* line, const QString& text);

}  // namespace korvalin
