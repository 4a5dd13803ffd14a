// The SHA-256 of an image's payload, as the history records it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace korvalin {

// 64 lower-case hex digits.
std::string Sha256Hex(std::span<const uint8_t> bytes);

}  // namespace korvalin
