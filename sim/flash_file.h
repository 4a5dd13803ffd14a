// Loading and saving a simulated device's flash as a plain file of bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace korvalin {

// True when anything is at path, also a file that cannot be a flash file (a FIFO, a folder): the
// load then refuses it with a reason.
bool FlashFileExists(const std::string& path);

// Copies the file to the start of flash; bytes past the file's end are left as they are. A file
// longer than the flash, and anything but a regular file, is refused without being read. Returns an
// error text, empty on success.
std::string LoadFlashFile(const std::string& path, std::span<uint8_t> flash);

// Writes flash to a file beside path and renames it over path, so that a failed save never leaves
// a half-written file. A symbolic link is written through; a special file is refused. Returns an
// error text, empty on success.
std::string SaveFlashFile(const std::string& path, std::span<const uint8_t> flash);

}  // namespace korvalin
