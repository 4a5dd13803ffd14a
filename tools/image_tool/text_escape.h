// Safe output of 8-bit texts taken from image files: as UTF-8 for JSON and as terminal text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvalin::image_tool {

// Length of the well-formed UTF-8 sequence at `pos` (1 to 4), or 0 when none starts there.
size_t Utf8SequenceLength(std::string_view text, size_t pos);

// The text as well-formed UTF-8, as a JSON string must hold it: well-formed sequences are kept,
// every other byte is read as Latin-1 (0xFF becomes U+00FF), so no byte is lost or replaced.
std::string Utf8OrLatin1(std::string_view text);

// The text with control characters, backslashes and bytes outside well-formed UTF-8 written as
// \xNN, so that nothing in an image file can drive the terminal.
std::string PrintableText(std::string_view text);

// "0x" and four upper-case hex digits.
std::string Hex16(uint16_t value);

}  // namespace korvalin::image_tool
