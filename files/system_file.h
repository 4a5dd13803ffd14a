// The few calls on an open file that differ between POSIX and Windows, behind one set of
// functions (system_file_posix.cpp, system_file_windows.cpp), and the read loop built on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvalin {

// Opens path for reading, in binary mode, without ever waiting: on POSIX the open of a FIFO
// without a writer would hang, so it is non-blocking (regular files ignore that). -1 with errno
// set when the open failed.
int OpenForReadingNoWait(const std::string& path);

enum class LockResult { Locked, HeldByAnother, Failed };
// Takes an advisory exclusive lock on the whole open file without waiting; errno set when Failed.
LockResult LockExclusiveNoWait(int fd);

// One read into buffer: the bytes read, 0 at the end of the file, nothing with errno set when the
// system refused. An interrupted read is tried again.
std::optional<size_t> ReadSome(int fd, std::span<std::byte> buffer);

// Reads exactly buffer.size() bytes at offset, leaving the file position alone where the system
// can; false when it cannot (errno set, or 0 for a file that ended first).
bool ReadAt(int fd, uint64_t offset, std::span<std::byte> buffer);

// Reads until buffer is full or the file ends: the number of bytes read, nothing with errno set
// when a read failed.
std::optional<size_t> ReadFully(int fd, std::span<std::byte> buffer);

}  // namespace korvalin
