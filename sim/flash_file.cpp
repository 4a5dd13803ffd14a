// Flash image files of simulated devices: whole-file load and an all-or-nothing save.
#include "sim/flash_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace korvalin {

bool FlashFileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string LoadFlashFile(const std::string& path, std::span<uint8_t> flash) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return "flash file '" + path + "': " + error.message();
    }
    if (size > flash.size()) {
        return "flash file '" + path + "': " + std::to_string(size) + " bytes, more than the " +
               std::to_string(flash.size()) + " bytes of flash";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(flash.data()), static_cast<std::streamsize>(size))) {
        return "flash file '" + path + "': cannot be read";
    }
    return {};
}

std::string SaveFlashFile(const std::string& path, std::span<const uint8_t> flash) {
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(flash.data()),
                  static_cast<std::streamsize>(flash.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return "flash file '" + path + "': cannot be written";
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        const std::string message = "flash file '" + path + "': " + error.message();
        std::filesystem::remove(temporary, error);
        return message;
    }
    return {};
}

}  // namespace korvalin
