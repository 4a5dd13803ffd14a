// Rendering a device's progress line.
#include "cli/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace korvalin::cli {

namespace {

// Draws a device's bar as text and finds its plain-output step, both from a percent first held
// within 0 to 100.
int32_t Clamp(int32_t percent) {
    return std::clamp(percent, 0, 100);
}

}  // namespace

std::string ProgressLine(const std::string& serial, int32_t percent) {
    const int32_t shown = Clamp(percent);
    // Rounds down: 50 gives 15 of 30 characters, 99 gives 29, so only 100 fills the bar.
    const int32_t filled = shown * kBarWidth / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '.');
    char tail[16];
    std::snprintf(tail, sizeof tail, " %3d%%", shown);
    return serial + " [" + bar + "]" + tail;
}

int32_t PlainStep(int32_t percent) {
    return Clamp(percent) / kPlainLineStep;
}

}  // namespace korvalin::cli
