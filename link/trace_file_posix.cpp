// The trace file on POSIX: opened with O_NONBLOCK, then checked before anything is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/trace_file.h"

namespace korvalin {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any new file

// Opens path for appending without ever waiting: a FIFO without a reader would hang the open, and
// one with a reader could stall every exchange, so only regular files and character devices (a
// terminal, /dev/null) are taken. Nullptr and the reason when not.
std::FILE* OpenTraceFile(const std::string& path, std::string& error) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
               kNewFileMode);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISCHR(info.st_mode))) {
        error = "not a regular file";
        ::close(fd);
        return nullptr;
    }
    // Writes to the file itself may wait as any write does.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "a");
    if (file == nullptr) {
        error = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

}  // namespace korvalin
