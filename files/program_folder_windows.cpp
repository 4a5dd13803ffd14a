// The running program's folder on Windows: GetModuleFileNameW with no module names the .exe, in
// full Unicode; the folder is given in the program's 8-bit encoding, as every path inside it is.
#include <windows.h>

#include <exception>
#include <filesystem>
#include <vector>

#include "files/program_folder.h"

namespace korvalin {
namespace {

constexpr DWORD kLongestPath = 32768;  // the longest path Windows accepts, in UTF-16 units

}  // namespace

std::string ProgramFolder() {
    std::vector<wchar_t> path(kLongestPath);
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), kLongestPath);
    if (length == 0 || length >= kLongestPath) {
        return {};
    }
    try {
        std::string folder = std::filesystem::path(path.data()).parent_path().string();
        return folder.empty() || folder.back() == '\\' ? folder : folder + '\\';
    } catch (const std::exception&) {
        return {};  // a name the 8-bit encoding cannot hold
    }
}

}  // namespace korvalin
