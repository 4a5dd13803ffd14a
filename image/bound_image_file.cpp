// Reading a bound image from an open program file.
#include "image/bound_image_file.h"

#include <array>

#include "files/system_file.h"
#include "image/container.h"

namespace korvalin {

namespace {

// Looks up a bound image through a file descriptor, going from the head to the trailer and then to
// the image, and stops at the first step that fails. Failures before the magic is recognised
// return the default NoTrailer with no Problem text. Later ones come through Ignored, which pairs
// the fault with its sentence and leaves Image empty.
BoundImageLookup Ignored(TrailerFault fault) {
    return BoundImageLookup{fault, {}, std::string(DescribeTrailerFault(fault))};
}

}  // namespace

BoundImageLookup ReadBoundImage(int fd, uint64_t size) {
    std::array<uint8_t, kProgramHeadSize> head{};
    const size_t headSize = static_cast<size_t>(std::min<uint64_t>(size, head.size()));
    if (!ReadAt(fd, 0, std::as_writable_bytes(std::span(head).first(headSize)))) {
        return {};
    }
    const uint64_t dataEnd =
        AppendableEnd(ReadProgramLayout(std::span(head).first(headSize)), size);
    if (dataEnd < kTrailerSize) {
        return {};
    }
    std::array<uint8_t, kTrailerSize> trailerBytes{};
    if (!ReadAt(fd, dataEnd - kTrailerSize, std::as_writable_bytes(std::span(trailerBytes)))) {
        return {};
    }
    const TrailerResult trailer = DecodeTrailer(trailerBytes, dataEnd);
    if (trailer.Fault == TrailerFault::NoTrailer) {
        return {};
    }
    if (trailer.Fault != TrailerFault::None) {
        return Ignored(trailer.Fault);
    }
    // No container is longer than its length field allows: a larger claim is damage, and is
    // judged before anything is allocated.
    const uint64_t spanLength = dataEnd - kTrailerSize - trailer.Trailer.ImageOffset;
    if (trailer.Trailer.ImageLength > kMaxContainerLength) {
        return Ignored(TrailerFault::BadBounds);
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(spanLength));
    if (!ReadAt(fd, trailer.Trailer.ImageOffset, std::as_writable_bytes(std::span(bytes)))) {
        return Ignored(TrailerFault::BadBounds);
    }
    const TrailerFault fault = CheckBoundBytes(trailer.Trailer, bytes);
    if (fault != TrailerFault::None) {
        return Ignored(fault);
    }
    // The padding was needed for the check and is cut off only now: of 24 bytes read for a 21-byte
    // image, 21 remain.
    bytes.resize(static_cast<size_t>(trailer.Trailer.ImageLength));
    return BoundImageLookup{TrailerFault::None, std::move(bytes), {}};
}

}  // namespace korvalin
