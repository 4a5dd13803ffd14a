// Writing a file so that readers, and a kill at any moment, see either the old file or the
// complete new one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvalin {

struct FileWriteResult {
    bool Ok = false;
    std::string Error;  // why not, in English
};

// Writes `bytes` to a temporary file beside the target, flushes it to disk, then renames it over
// the target. A symbolic link is followed: its target is replaced and the link stays. A target
// that exists and is not a regular file (a device, a FIFO, a folder) is refused and left alone.
// A replaced file keeps its permission bits; a new one gets 0666 less the umask. On any failure
// the temporary file is removed and the target is left as it was.
FileWriteResult WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);
FileWriteResult WriteFileAtomically(const std::string& path, std::string_view text);

}  // namespace korvalin
