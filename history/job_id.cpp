// Job ids: random UUIDs from OpenSSL's random source.
#include "history/job_id.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace korvalin {
namespace {

// Turns 16 random bytes into the text form of a version-4 UUID and checks text for that form.
// Making and checking share one table of hyphen places, so ids from NewJobId pass IsJobId.
constexpr const char* kHexDigits = "0123456789abcdef";
// Where the hyphens stand in the 36-character text.
constexpr std::array<size_t, 4> kHyphens = {8, 13, 18, 23};

bool IsHyphenPlace(size_t index) {
    for (const size_t place : kHyphens) {
        if (place == index) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string FormatJobId(std::array<uint8_t, 16> bytes) {
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0Fu) | 0x40u);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3Fu) | 0x80u);  // RFC 4122 variant
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The place is counted in the text written so far, so hyphens fall before bytes 4, 6, 8
        // and 10, and byte 6 starts at position 14.
        if (IsHyphenPlace(text.size())) {
            text += '-';
        }
        text += kHexDigits[bytes[i] >> 4];
        text += kHexDigits[bytes[i] & 0x0Fu];
    }
    return text;
}

std::string NewJobId() {
    std::array<uint8_t, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("no random bytes for a job id");
    }
    return FormatJobId(bytes);
}

bool IsJobId(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (IsHyphenPlace(i) ? c != '-' : !hex) {
            return false;
        }
    }
    // Position 14 holds the high digit of byte 6 and position 19 that of byte 8, whose fixed top
    // bits leave 8 to b: 0xFF becomes 0xBF.
    return text[14] == '4' &&
           (text[19] == '8' || text[19] == '9' || text[19] == 'a' || text[19] == 'b');
}

}  // namespace korvalin
