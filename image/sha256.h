// SHA-256 of a byte sequence, from the system's own implementation: OpenSSL's libcrypto on Linux,
// the CNG primitives (bcrypt.dll) on Windows, so that the cross build needs no extra library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvalin {

using Sha256Digest = std::array<uint8_t, 32>;

// The digest of `bytes`; nothing when the system's implementation refused (it never should).
std::optional<Sha256Digest> Sha256(std::span<const uint8_t> bytes);

// 64 lower-case hex digits.
std::string DigestHex(const Sha256Digest& digest);

}  // namespace korvalin
