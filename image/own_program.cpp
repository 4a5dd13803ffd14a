// The marker of programs that carry a bound image, and the look-up of their own image.
#include "image/own_program.h"

#include <unistd.h>

#include "image/bound_image_file.h"

namespace korvalin {

namespace {

// Kept in the program's read-only data even when nothing else refers to it.
[[gnu::used]] constexpr char kProgramMarker[] = "korvalin:carries-bound-image:1";
static_assert(std::string_view(kProgramMarker) == kProgramMarkerText);

}  // namespace

std::string_view ProgramMarker() {
    return kProgramMarker;
}

BoundImageLookup FindOwnBoundImage() {
    const OwnProgramFile own = OpenOwnProgram();
    if (own.Fd < 0) {
        return {};
    }
    BoundImageLookup lookup = ReadBoundImage(own.Fd, own.Size);
    ::close(own.Fd);
    return lookup;
}

}  // namespace korvalin
