// Reading a small regular file named by the user or the environment, without blocking and with a
// bound on what is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/unique_fd.h"

namespace korvalin {

enum class FileReadStatus {
    Read,        // Bytes holds the whole file
    Missing,     // nothing exists at the path
    Refused,     // not a regular file, or longer than allowed
    Unreadable,  // the system refused the open or the read
};

struct FileReadResult {
    FileReadStatus Status = FileReadStatus::Unreadable;
    std::string Bytes;  // the file's bytes when Read
    std::string Error;  // why not, in English, when not Read
};

// Reads the file at `path` whole when it is a regular file of at most `maxBytes` bytes. The open
// never waits (a FIFO without a writer would hang it), and devices, FIFOs and folders are refused
// before anything is read, so /dev/zero cannot fill the memory.
FileReadResult ReadRegularFile(const std::string& path, size_t maxBytes);

struct OpenedFile {
    FileReadStatus Status = FileReadStatus::Unreadable;  // Read: Fd is open for reading
    UniqueFd Fd{-1};
    uint64_t Size = 0;  // as the file was when opened
    std::string Error;  // why not, in English, when not Read
};

// Opens the file at `path` for reading in pieces, with the same checks as ReadRegularFile and
// nothing read yet; for files too large to hold whole.
OpenedFile OpenRegularFile(const std::string& path, uint64_t maxBytes);

}  // namespace korvalin
