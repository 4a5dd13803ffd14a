// Finding the image bound into a program file, reading only the headers, the trailer and the
// image itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/bound_image.h"

namespace korvalin {

struct BoundImageLookup {
    TrailerFault Fault = TrailerFault::NoTrailer;  // None: Image holds the checked container
    std::vector<uint8_t> Image;
    std::string Problem;  // why a bound image is ignored, in English; empty when none was bound
};

// Looks for a bound image in the open program file `fd` of `size` bytes. NoTrailer is no
// problem: most programs carry none. A file that cannot be read counts as carrying none.
BoundImageLookup ReadBoundImage(int fd, uint64_t size);

// The image bound into the running program, looked up once in its own file
// (/proc/self/exe on Linux, GetModuleFileNameW on Windows).
BoundImageLookup FindOwnBoundImage();

}  // namespace korvalin
