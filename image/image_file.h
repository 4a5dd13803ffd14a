// Reading an image file whole, while holding it exclusively.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/container.h"

namespace korvalin {

struct ImageFileResult {
    bool Ok = false;
    std::vector<uint8_t> Bytes;  // the whole file when Ok
    std::string Error;           // why not, in English, when not Ok
};

// Reads the regular file at `path` whole. "Exclusive" is an advisory lock (flock LOCK_EX,
// non-blocking) held while reading: the read fails while another cooperating program holds the
// lock, and such programs wait for ours; programs that take no lock are not kept out.
// Files longer than `maxSize` are refused before any buffer is allocated. A file that yields
// fewer bytes than its size fails.
ImageFileResult ReadImageFile(const std::string& path, uint64_t maxSize = kMaxContainerLength);

// Reads a container file as ReadImageFile does, judging its header first: a file whose length
// word differs from its size is refused after reading those four bytes, and a file longer than
// maxSize without reading any.
ImageFileResult ReadContainerFile(const std::string& path, uint64_t maxSize);

}  // namespace korvalin
