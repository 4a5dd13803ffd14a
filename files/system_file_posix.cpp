// The file calls on POSIX: open(2) with O_NONBLOCK, flock(2), read(2) and pread(2).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "files/system_file.h"

namespace korvalin {

// Thin calls on a bare descriptor, which the caller keeps and closes; refusals come back as a
// return value, with the cause left in errno.
int OpenForReadingNoWait(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

LockResult LockExclusiveNoWait(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return LockResult::Locked;
    }
    return errno == EWOULDBLOCK ? LockResult::HeldByAnother : LockResult::Failed;
}

std::optional<size_t> ReadSome(int fd, std::span<std::byte> buffer) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got >= 0) {
            return static_cast<size_t>(got);
        }
        // EINTR means a signal came before any byte was read, so the same request can be repeated
        // without losing data.
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
}

bool ReadAt(int fd, uint64_t offset, std::span<std::byte> buffer) {
    // A short pread sets no errno, so clearing it first lets 0 stand for a file that ended early.
    errno = 0;
    return ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset)) ==
           static_cast<ssize_t>(buffer.size());
}

}  // namespace korvalin
