// The running program's file on Windows: GetModuleFileNameW with no module names the .exe, in
// full Unicode whatever the code page.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <vector>

#include "image/own_program.h"

namespace korvalin {

namespace {

constexpr DWORD kLongestPath = 32768;  // the longest path Windows accepts, in UTF-16 units

}  // namespace

OwnProgramFile OpenOwnProgram() {
    std::vector<wchar_t> path(kLongestPath);
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), kLongestPath);
    if (length == 0 || length >= kLongestPath) {
        return {};
    }
    const int fd = ::_wopen(path.data(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        return {};
    }
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0) {
        ::_close(fd);
        return {};
    }
    return OwnProgramFile{fd, static_cast<uint64_t>(info.st_size)};
}

}  // namespace korvalin
