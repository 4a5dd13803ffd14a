// Writing a file so that readers, and a kill at any moment, see either the old file or the
// complete new one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "files/byte_stream.h"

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

// The same write for a file made piece by piece: the temporary file is created at once, filled by
// Append and Overwrite, and put in place by Commit. Dropped without a Commit, or after any
// failure, the temporary file is removed and the target stays as it was.
class AtomicFileWriter final : public ByteSink {
  public:
    explicit AtomicFileWriter(const std::string& path);
    ~AtomicFileWriter() override;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // False once anything failed; Error() then says why.
    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    bool Append(std::span<const uint8_t> bytes) override;
    bool Overwrite(uint64_t offset, std::span<const uint8_t> bytes) override;

    // Flushes the file to disk and renames it over the target.
    FileWriteResult Commit();

  private:
    void Discard();

    int fd_ = -1;
    std::string temporary_;  // its path, empty when there is none
    std::string target_;     // the path renamed over, symbolic links followed
    std::string error_;
};

}  // namespace korvalin
