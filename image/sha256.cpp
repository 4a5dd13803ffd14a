// The one-piece digest and the hex text of a digest.
#include "image/sha256.h"

namespace korvalin {

// Runs a whole byte sequence through one Sha256Stream and turns digests into hex text; a refusal
// travels up as an empty optional and ends as an empty string.
std::optional<Sha256Digest> Sha256(std::span<const uint8_t> bytes) {
    Sha256Stream stream;
    stream.Add(bytes);
    return stream.Finish();
}

std::string DigestHex(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2u);
    for (const uint8_t byte : digest) {
        // High half first: 0x3A becomes "3a".
        hex += kDigits[byte >> 4u];
        hex += kDigits[byte & 0x0Fu];
    }
    return hex;
}

std::string Sha256Hex(std::span<const uint8_t> bytes) {
    const std::optional<Sha256Digest> digest = Sha256(bytes);
    return digest ? DigestHex(*digest) : std::string();
}

}  // namespace korvalin
