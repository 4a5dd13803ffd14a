// The image of a write, with the command line's exit codes.
#include "cli/image_load.h"

#include <utility>

#include "flash/sector_map.h"

namespace korvalin::cli {

namespace {

LoadedImage WithExitCode(ImageForWrite loaded) {
    ExitCode code = ExitCode::Ok;
    switch (loaded.Fault) {
        case ImageLoadFault::None:
            break;
        case ImageLoadFault::NoImage:
            code = ExitCode::Usage;
            break;
        case ImageLoadFault::BadImage:
            code = ExitCode::BadImage;
            break;
        case ImageLoadFault::TooLarge:
            code = ExitCode::ImageRefused;
            break;
    }
    return {code, std::move(loaded.Message), std::move(loaded.Image)};
}

}  // namespace

LoadedImage LoadBoundImageForWrite(BoundImageLookup lookup) {
    return WithExitCode(korvalin::LoadBoundImageForWrite(std::move(lookup), kFlashSize));
}

LoadedImage LoadImageForWrite(const std::string& path) {
    return WithExitCode(korvalin::LoadImageForWrite(path, kFlashSize));
}

}  // namespace korvalin::cli
