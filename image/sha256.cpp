// Hex text of a SHA-256 digest.
#include "image/sha256.h"

namespace korvalin {

std::string DigestHex(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2u);
    for (const uint8_t byte : digest) {
        hex += kDigits[byte >> 4u];
        hex += kDigits[byte & 0x0Fu];
    }
    return hex;
}

}  // namespace korvalin
