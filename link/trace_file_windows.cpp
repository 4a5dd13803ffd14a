// The trace file on Windows: opening a file never waits there, so only a folder or another
// file that is not a regular one is refused, before the open.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "link/trace_file.h"

namespace korvalin {

std::FILE* OpenTraceFile(const std::string& path, std::string& error) {
    std::error_code statusError;
    const auto status = std::filesystem::status(path, statusError);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        error = "not a regular file";
        return nullptr;
    }
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        error = std::strerror(errno);
    }
    return file;
}

}  // namespace korvalin
