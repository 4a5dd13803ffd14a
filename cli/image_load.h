// The image of a write, read and checked once before any device is touched.
#pragma once

#include <string>

#include "cli/exit_codes.h"
#include "image/bound_image_file.h"
#include "image/container.h"
#include "image/image_load.h"

namespace korvalin::cli {

struct LoadedImage {
    ExitCode Code = ExitCode::Ok;  // BadImage, or ImageRefused when no device could take it
    std::string Message;           // why not, when Code is not Ok
    CurrentImage Image;
};

// LoadImageForWrite of image/image_load.h for the largest flash of any device: an image larger
// than that is refused (ImageRefused) before any device is touched; the window, which reads the
// same way, refuses it only at its write command. Without a path, the image bound into the
// program is used; none is a usage error, a damaged one a bad image.
LoadedImage LoadImageForWrite(const std::string& path);

// The same for a bound image as the program found it: a damaged one is named with the reason it
// is ignored, none is a usage error.
LoadedImage LoadBoundImageForWrite(BoundImageLookup lookup);

}  // namespace korvalin::cli
