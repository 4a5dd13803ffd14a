// Flash image files of simulated devices: a bounded whole-file load and an all-or-nothing save.
#include "sim/flash_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "files/atomic_file.h"
#include "files/regular_file.h"

namespace korvalin {

// Checks a path, fills a caller's flash buffer from a file and writes one back, turning a failed
// load or save into a text that names the path.
bool FlashFileExists(const std::string& path) {
    // With an error_code nothing is thrown; a path that cannot be examined counts as absent.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string LoadFlashFile(const std::string& path, std::span<uint8_t> flash) {
    // The size limit keeps the copy below inside flash.
    const FileReadResult file = ReadRegularFile(path, flash.size());
    if (file.Status != FileReadStatus::Read) {
        return "flash file '" + path + "': " + file.Error;
    }
    std::copy(file.Bytes.begin(), file.Bytes.end(), flash.begin());
    return {};
}

std::string SaveFlashFile(const std::string& path, std::span<const uint8_t> flash) {
    const FileWriteResult written = WriteFileAtomically(path, flash);
    return written.Ok ? std::string() : "flash file '" + path + "': " + written.Error;
}

}  // namespace korvalin
