// Writing a file so that readers see either the old file or the complete new one.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace korvalin::image_tool {

struct WriteResult {
    bool Ok = false;
    std::string Error;  // why not, in English
};

// Writes `bytes` to a temporary file beside `path`, flushes it to disk, then renames it over
// `path`. On any failure the temporary file is removed and `path` is left as it was.
WriteResult WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace korvalin::image_tool
