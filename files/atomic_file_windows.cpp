// Temporary file, flush, replace (Windows): a file that is never seen half-written. Windows has no
// permission bits or umask to carry over; MoveFileEx with MOVEFILE_WRITE_THROUGH returns once the
// replacement is on disk.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "files/atomic_file.h"

namespace korvalin {

namespace {

// Builds the new contents in a randomly named file next to the target and swaps it in at the end,
// so the target is untouched until the last step. The constructor checks the target and creates
// the temporary file, Append and Overwrite fill it, and Commit must come last. An empty error_ is
// the sole sign of success: after the first failure Discard removes the temporary file and later
// calls return early with that first error.
constexpr int kTemporaryNameAttempts = 16;

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Win32 calls such as MoveFileExA report through GetLastError and not errno, so they need this
// form instead of SystemError.
std::string WindowsError(const std::string& what) {
    return what + ": Windows error " + std::to_string(::GetLastError());
}

// Creates a new temporary file beside the target (never an existing one); -1 when none could be.
int CreateTemporary(const std::filesystem::path& target, std::string& name) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        // A target out.bin and the number 12345 give out.bin.12345.tmp in the same folder, which
        // keeps the final rename on one volume.
        name = target.string() + "." + std::to_string(random()) + ".tmp";
        // _O_EXCL makes the open fail if the name is taken, and without _O_BINARY each 0x0A byte
        // would be written as 0x0D 0x0A.
        const int fd =
            ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
        // Just a name collision is worth another try; other errors, such as a denied folder, end
        // the loop with errno kept for the caller's message.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Writes all of `bytes` at the file position; "" on success.
std::string WriteAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // _write returns an int, so a piece is capped at 1 GiB to keep its count positive: 2.5 GiB
        // goes out as 1, 1 and 0.5 GiB.
        const auto chunk =
            static_cast<unsigned int>(std::min<size_t>(bytes.size() - done, 1u << 30));
        const int written = ::_write(fd, bytes.data() + done, chunk);
        if (written <= 0) {
            return SystemError("cannot write the file");
        }
        done += static_cast<size_t>(written);
    }
    return "";
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path) {
    const std::filesystem::path target(path);
    if (!target.has_filename()) {
        error_ = "the path names no file";
        return;
    }
    std::error_code statusError;
    const auto status = std::filesystem::status(target, statusError);
    // A target that does not exist yet passes this check, since only an existing non-file is
    // turned away.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        error_ = "not a regular file; it is left as it is";
        return;
    }
    target_ = path;
    std::string temporary;
    fd_ = CreateTemporary(target, temporary);
    if (fd_ < 0) {
        const std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
        error_ = SystemError("cannot create a temporary file in " + dir);
        return;
    }
    // Set only once the file exists, so Discard cannot delete a file that this writer did not
    // create.
    temporary_ = temporary;
}

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

// Closes before deleting, because Windows refuses to delete a file still open here. Both fields
// are reset, so a second call, as from the destructor after a failure, does nothing.
void AtomicFileWriter::Discard() {
    if (fd_ >= 0) {
        ::_close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::_unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool AtomicFileWriter::Append(std::span<const uint8_t> bytes) {
    if (!Ok()) {
        return false;
    }
    error_ = WriteAll(fd_, bytes);
    if (!Ok()) {
        Discard();
    }
    return Ok();
}

// Writes at offset, then goes back to the end, where the next Append continues.
bool AtomicFileWriter::Overwrite(uint64_t offset, std::span<const uint8_t> bytes) {
    if (!Ok()) {
        return false;
    }
    if (::_lseeki64(fd_, static_cast<long long>(offset), SEEK_SET) < 0) {
        error_ = SystemError("cannot write the file");
    } else {
        error_ = WriteAll(fd_, bytes);
    }
    // Skipped when the write failed, so that the first error is the one kept.
    if (Ok() && ::_lseeki64(fd_, 0, SEEK_END) < 0) {
        error_ = SystemError("cannot write the file");
    }
    if (!Ok()) {
        Discard();
    }
    return Ok();
}

FileWriteResult AtomicFileWriter::Commit() {
    if (!Ok()) {
        return {false, error_};
    }
    if (::_commit(fd_) != 0) {
        error_ = SystemError("cannot flush the file to disk");
    }
    // The descriptor is closed even after a failed flush, and must be closed before the rename,
    // which Windows would refuse on the open file.
    if (::_close(fd_) != 0 && error_.empty()) {
        error_ = SystemError("cannot close the file");
    }
    fd_ = -1;
    if (error_.empty() && !::MoveFileExA(temporary_.c_str(), target_.c_str(),
                                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error_ = WindowsError("cannot rename the temporary file to the target");
    }
    if (!error_.empty()) {
        Discard();
        return {false, error_};
    }
    // The name now belongs to no file, and clearing it leaves the destructor nothing to delete.
    temporary_.clear();
    return {true, {}};
}

}  // namespace korvalin
