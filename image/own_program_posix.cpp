// The running program's file on Linux: /proc/self/exe, which names it even when it was started
// through a link or has been renamed since.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image/own_program.h"

namespace korvalin {

OwnProgramFile OpenOwnProgram() {
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {};
    }
    return OwnProgramFile{fd, static_cast<uint64_t>(info.st_size)};
}

}  // namespace korvalin
