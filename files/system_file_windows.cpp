// The file calls on Windows: the C runtime's descriptors in binary mode (no CR LF translation),
// LockFileEx for the lock. Opening a file never waits there, so nothing more is needed for that.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "files/system_file.h"

namespace korvalin {

int OpenForReadingNoWait(const std::string& path) {
    return ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

LockResult LockExclusiveNoWait(int fd) {
    const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return LockResult::Failed;
    }
    OVERLAPPED whole{};
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                     MAXDWORD, &whole)) {
        return LockResult::Locked;  // released when the descriptor is closed
    }
    if (::GetLastError() == ERROR_LOCK_VIOLATION) {
        return LockResult::HeldByAnother;
    }
    errno = EACCES;
    return LockResult::Failed;
}

std::optional<size_t> ReadSome(int fd, std::span<std::byte> buffer) {
    const auto ask = static_cast<unsigned int>(std::min<size_t>(buffer.size(), INT_MAX));
    const int got = ::_read(fd, buffer.data(), ask);
    if (got < 0) {
        return std::nullopt;
    }
    return static_cast<size_t>(got);
}

bool ReadAt(int fd, uint64_t offset, std::span<std::byte> buffer) {
    errno = 0;
    const long long position = ::_telli64(fd);
    if (position < 0 || ::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) {
        return false;
    }
    const std::optional<size_t> got = ReadFully(fd, buffer);
    ::_lseeki64(fd, position, SEEK_SET);
    return got && *got == buffer.size();
}

}  // namespace korvalin
