// SHA-256 through OpenSSL's EVP interface.
#include "history/payload_digest.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace korvalin {

// Hashes the bytes in one call and writes the digest as hex, the high digit of each byte first.
std::string Sha256Hex(std::span<const uint8_t> bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
        1) {
        throw std::runtime_error("SHA-256 failed");
    }
    std::string hex;
    // The buffer has room for EVP's longest digest; length, set to 32 by SHA-256, holds the output
    // to 64 digits.
    hex.reserve(length * 2u);
    static constexpr char kDigits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4u];
        hex += kDigits[digest[i] & 0x0Fu];
    }
    return hex;
}

}  // namespace korvalin
