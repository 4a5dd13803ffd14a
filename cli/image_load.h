// The image of a write, read and checked once before any device is touched.
#pragma once

#include <string>

#include "cli/exit_codes.h"
#include "image/container.h"

namespace korvalin::cli {

struct LoadedImage {
    ExitCode Code = ExitCode::Ok;  // BadImage, or ImageRefused when no device could take it
    std::string Message;           // why not, when Code is not Ok
    CurrentImage Image;
};

// Reads the file and makes it the image as the window does; refuses an image larger than any
// device's flash, which no identification could change.
LoadedImage LoadImageForWrite(const std::string& path);

}  // namespace korvalin::cli
