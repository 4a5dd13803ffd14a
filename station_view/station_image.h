// The image the station writes: read and checked as korvalin-cli reads it, with what the header
// shows of it.
#pragma once

#include <memory>
#include <string>

#include "image/container.h"

namespace korvalin {

// Digits of the payload's SHA-256 the header shows.
inline constexpr size_t kShownDigestDigits = 12;

struct StationImage {
    std::shared_ptr<const CurrentImage> Image;  // null when refused
    std::string Path;
    std::string Label;
    std::string Date;
    std::string Digest;  // the first kShownDigestDigits hex digits
    std::string Error;   // why it was refused, in the operator's words
    std::string Detail;  // the technical reason (the path, the system's error), for the log
};

StationImage LoadStationImage(const std::string& path);

// The header's line on the image, or why there is none.
std::string ImageHeaderLine(const StationImage& image);

}  // namespace korvalin
