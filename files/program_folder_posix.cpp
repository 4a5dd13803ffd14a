// The running program's folder on Linux: /proc/self/exe names the program's file, links resolved.
#include <filesystem>
#include <system_error>

#include "files/program_folder.h"

namespace korvalin {

std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    std::string folder = program.parent_path().string();
    return folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

}  // namespace korvalin
