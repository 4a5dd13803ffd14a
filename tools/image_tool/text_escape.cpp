// UTF-8 for JSON and terminal escaping of texts read from image files.
#include "tools/image_tool/text_escape.h"

#include <array>
#include <cstdint>

namespace korvalin::image_tool {

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

uint8_t ByteAt(std::string_view text, size_t pos) {
    return static_cast<uint8_t>(text[pos]);
}

bool IsContinuation(std::string_view text, size_t pos) {
    return pos < text.size() && (ByteAt(text, pos) & 0xC0u) == 0x80u;
}

// Allowed range of the second byte for each lead byte, per RFC 3629 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
struct LeadRule {
    uint8_t first, last;           // lead byte range
    size_t length;                 // whole sequence
    uint8_t secondMin, secondMax;  // second byte range
};
constexpr std::array<LeadRule, 7> kLeadRules = {{
    {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF4, 4, 0x80, 0xBF},
}};

std::string HexEscape(const char* prefix, uint8_t byte) {
    std::string out(prefix);
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0Fu];
    return out;
}

}  // namespace

size_t Utf8SequenceLength(std::string_view text, size_t pos) {
    const uint8_t lead = ByteAt(text, pos);
    if (lead < 0x80u) {
        return 1;
    }
    for (const LeadRule& rule : kLeadRules) {
        if (lead < rule.first || lead > rule.last) {
            continue;
        }
        if (pos + 1 >= text.size()) {
            return 0;
        }
        const uint8_t second = ByteAt(text, pos + 1);
        uint8_t secondMax = rule.secondMax;
        if (lead == 0xF4) {
            secondMax = 0x8F;  // U+10FFFF is the last code point
        }
        if (second < rule.secondMin || second > secondMax) {
            return 0;
        }
        for (size_t i = 2; i < rule.length; ++i) {
            if (!IsContinuation(text, pos + i)) {
                return 0;
            }
        }
        return rule.length;
    }
    return 0;
}

std::string Utf8OrLatin1(std::string_view text) {
    std::string out;
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = Utf8SequenceLength(text, pos);
        if (length > 0) {
            out += text.substr(pos, length);
            pos += length;
            continue;
        }
        // Bytes 0x80 to 0xFF as U+0080 to U+00FF: two bytes of UTF-8.
        const uint8_t byte = ByteAt(text, pos);
        out += static_cast<char>(0xC0u | (byte >> 6));
        out += static_cast<char>(0x80u | (byte & 0x3Fu));
        ++pos;
    }
    return out;
}

std::string PrintableText(std::string_view text) {
    std::string out;
    for (size_t pos = 0; pos < text.size();) {
        const uint8_t byte = ByteAt(text, pos);
        const size_t length = Utf8SequenceLength(text, pos);
        // C1 controls (U+0080 to U+009F, encoded C2 80 to C2 9F) are escaped like C0 ones.
        const bool c1Control = length == 2 && byte == 0xC2u && ByteAt(text, pos + 1) < 0xA0u;
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte < 0x20u || byte == 0x7Fu || length == 0 || c1Control) {
            out += HexEscape("\\x", byte);
        } else {
            out += text.substr(pos, length);
            pos += length;
            continue;
        }
        ++pos;
    }
    return out;
}

std::string Hex16(uint16_t value) {
    std::string out = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHexDigits[static_cast<unsigned>(value >> shift) & 0x0Fu];
    }
    return out;
}

}  // namespace korvalin::image_tool
