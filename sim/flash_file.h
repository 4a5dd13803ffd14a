// Loading and saving a simulated device's flash as a plain file of bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace korvalin {

bool FlashFileExists(const std::string& path);

// Copies the file to the start of flash; bytes past the file's end are left as they are. A file
// longer than the flash is refused. Returns an error text, empty on success.
std::string LoadFlashFile(const std::string& path, std::span<uint8_t> flash);

// Writes flash to a file beside path and renames it over path, so that a failed save never leaves
// a half-written file. Returns an error text, empty on success.
std::string SaveFlashFile(const std::string& path, std::span<const uint8_t> flash);

}  // namespace korvalin
