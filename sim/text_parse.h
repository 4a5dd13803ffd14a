// Small text helpers shared by the bench file and fault script parsers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin {

// Without blanks and tabs at either end.
std::string_view TrimBlanks(std::string_view text);
// A decimal or 0x-prefixed hexadecimal number that fills the whole text.
std::optional<uint32_t> ParseNumber(std::string_view text);
// The pieces between separators; empty pieces are kept.
std::vector<std::string_view> SplitText(std::string_view text, char separator);
// ASCII letters in lower case, other bytes unchanged.
std::string AsciiLower(std::string_view text);

}  // namespace korvalin
