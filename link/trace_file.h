// Opening the trace file, which differs between POSIX (trace_file_posix.cpp) and Windows
// (trace_file_windows.cpp).
#pragma once

#include <cstdio>
#include <string>

namespace korvalin {

// Opens path for appending without ever waiting; only a regular file (created when missing) or a
// character device is taken. Nullptr and the reason in error when not.
std::FILE* OpenTraceFile(const std::string& path, std::string& error);

}  // namespace korvalin
