// The image of a write, read and checked once before any device is touched.
#pragma once

#include <string>

#include "cli/exit_codes.h"
#include "image/bound_image_file.h"
#include "image/container.h"

namespace korvalin::cli {

struct LoadedImage {
    ExitCode Code = ExitCode::Ok;  // BadImage, or ImageRefused when no device could take it
    std::string Message;           // why not, when Code is not Ok
    CurrentImage Image;
};

// Reads the file and makes it the image as the window does; refuses an image larger than any
// device's flash, which no identification could change. Without a path, the image bound into
// the program is used (FindOwnBoundImage); none, or a damaged one, refuses the write.
LoadedImage LoadImageForWrite(const std::string& path);

// The same for a bound image as the program found it: a damaged one is named with the reason it
// is ignored, none is a usage error.
LoadedImage LoadBoundImageForWrite(BoundImageLookup lookup);

}  // namespace korvalin::cli
