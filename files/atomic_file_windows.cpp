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

constexpr int kTemporaryNameAttempts = 16;

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string WindowsError(const std::string& what) {
    return what + ": Windows error " + std::to_string(::GetLastError());
}

// Creates a new temporary file beside the target (never an existing one); -1 when none could be.
int CreateTemporary(const std::filesystem::path& target, std::string& name) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        name = target.string() + "." + std::to_string(random()) + ".tmp";
        const int fd =
            ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Writes and flushes the open temporary file, then closes it; "" on success.
std::string FillTemporary(int fd, std::span<const uint8_t> bytes) {
    std::string error;
    size_t done = 0;
    while (done < bytes.size() && error.empty()) {
        const auto chunk =
            static_cast<unsigned int>(std::min<size_t>(bytes.size() - done, 1u << 30));
        const int written = ::_write(fd, bytes.data() + done, chunk);
        if (written <= 0) {
            error = SystemError("cannot write the file");
        } else {
            done += static_cast<size_t>(written);
        }
    }
    if (error.empty() && ::_commit(fd) != 0) {
        error = SystemError("cannot flush the file to disk");
    }
    if (::_close(fd) != 0 && error.empty()) {
        error = SystemError("cannot close the file");
    }
    return error;
}

}  // namespace

FileWriteResult WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
    const std::filesystem::path target(path);
    if (!target.has_filename()) {
        return {false, "the path names no file"};
    }
    std::error_code statusError;
    const auto status = std::filesystem::status(target, statusError);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return {false, "not a regular file; it is left as it is"};
    }
    std::string temporary;
    const int fd = CreateTemporary(target, temporary);
    if (fd < 0) {
        const std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
        return {false, SystemError("cannot create a temporary file in " + dir)};
    }
    std::string error = FillTemporary(fd, bytes);
    if (error.empty() && !::MoveFileExA(temporary.c_str(), path.c_str(),
                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = WindowsError("cannot rename the temporary file to the target");
    }
    if (!error.empty()) {
        ::_unlink(temporary.c_str());
        return {false, error};
    }
    return {true, {}};
}

}  // namespace korvalin
