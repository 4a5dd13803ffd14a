// A job's name across stations: a random UUID (version 4), made when the job starts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace korvalin {

// The 16 random bytes as a version-4 UUID, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" in lower case
// (the version and variant bits set over the given bytes).
std::string FormatJobId(std::array<uint8_t, 16> bytes);

// A new job id from the system's random source.
std::string NewJobId();

// True for text of the form FormatJobId makes.
bool IsJobId(const std::string& text);

}  // namespace korvalin
