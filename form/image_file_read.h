// Reading the image files the window writes: one size limit for the start-up check, the open
// button and the write command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flash/sector_map.h"
#include "image/container.h"
#include "text/text_id.h"

namespace korvalin {

// No device holds more than kFlashSize bytes, and no header is longer than kMaxHeaderLength: a
// container beyond their sum cannot be written anywhere, and is not read.
inline constexpr uint64_t kLargestImageFile = uint64_t{kFlashSize} + kMaxHeaderLength;

enum class ImageFileVerdict {
    Read,      // the whole file was read; whether it is a valid container is the parse's to say
    Unusable,  // missing, unreadable, locked, not a regular file, or a length word that is wrong
    TooLarge,  // longer than kLargestImageFile
};

struct WindowImageFile {
    ImageFileVerdict Verdict = ImageFileVerdict::Unusable;
    std::vector<uint8_t> Bytes;  // the whole file when Read
};

WindowImageFile ReadWindowImageFile(const std::string& path);

// The operator's text for a file that cannot be made the current image: the size rule's text for
// a file too large for any device, otherwise "Не корректный файл прошивки".
TextId ImageFileRefusal(ImageFileVerdict verdict);

}  // namespace korvalin
