// Reading an image container file with the one size rule every front end applies: no device holds
// more than its flash, and no header is longer than kMaxHeaderLength, so a file beyond their sum
// cannot be written anywhere and is not read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/bound_image_file.h"
#include "image/container.h"
#include "text/text_id.h"

namespace korvalin {

// The longest container file worth reading for a flash of flashSize bytes.
constexpr uint64_t LargestImageFile(uint64_t flashSize) {
    return flashSize + kMaxHeaderLength;
}

enum class ImageFileVerdict {
    Read,      // the whole file was read; whether it is a valid container is the parse's to say
    Unusable,  // missing, unreadable, locked, not a regular file, or a length word that is wrong
    TooLarge,  // longer than LargestImageFile
};

struct LoadedImageFile {
    ImageFileVerdict Verdict = ImageFileVerdict::Unusable;
    std::vector<uint8_t> Bytes;  // the whole file when Read
    std::string Error;           // why not, in English, when not Read
};

// The length word is judged before the rest is read, and nothing beyond the limit is read.
LoadedImageFile LoadImageFile(const std::string& path, uint64_t flashSize);

// The operator's text for a file that cannot be made the current image: the size rule's text for
// a file too large for any device, otherwise "Не корректный файл прошивки".
TextId ImageFileRefusal(ImageFileVerdict verdict);

// Why an image cannot be written, whatever device is attached.
enum class ImageLoadFault {
    None,
    NoImage,   // no file named and none bound into the program
    BadImage,  // unreadable, not a valid container, or a bound image that is damaged
    TooLarge,  // larger than any device's flash: no identification could change that
};

struct ImageForWrite {
    ImageLoadFault Fault = ImageLoadFault::None;
    std::string Message;  // why not, in the operator's words, when Fault is not None
    CurrentImage Image;
};

// Reads the file with the size rule and parses it, before any device is touched; a payload larger
// than flashSize is refused. Without a path, the image bound into the program is used
// (FindOwnBoundImage); none, or a damaged one, is refused.
ImageForWrite LoadImageForWrite(const std::string& path, uint64_t flashSize);

// The same for a bound image as the program found it: a damaged one is named with the reason it
// is ignored.
ImageForWrite LoadBoundImageForWrite(BoundImageLookup lookup, uint64_t flashSize);

}  // namespace korvalin
