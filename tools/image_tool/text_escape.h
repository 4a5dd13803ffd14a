// Safe output of 8-bit texts taken from image files: as JSON strings and as terminal text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvalin::image_tool {

// Length of the well-formed UTF-8 sequence at `pos` (1 to 4), or 0 when none starts there.
size_t Utf8SequenceLength(std::string_view text, size_t pos);

// A quoted JSON string. Well-formed UTF-8 is kept; quote, backslash and control characters are
// escaped; every byte that is not part of well-formed UTF-8 is written as \u00XX (the byte read
// as Latin-1), so the output is always valid JSON.
std::string JsonString(std::string_view text);

// The text with control characters, backslashes and bytes outside well-formed UTF-8 written as
// \xNN, so that nothing in an image file can drive the terminal.
std::string PrintableText(std::string_view text);

// "0x" and four upper-case hex digits.
std::string Hex16(uint16_t value);

}  // namespace korvalin::image_tool
