// Event time stamps: ISO 8601 in UTC with milliseconds.
#pragma once

#include <chrono>
#include <string>

namespace korvalin::cli {

// For example "2026-12-16T05:40:51.123Z".
std::string IsoUtcTime(std::chrono::system_clock::time_point time);

}  // namespace korvalin::cli
