// Reading a decimal integer as the C library's "%d" and atol do, without their overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvalin {

// White space as the C locale's isspace sees it: blank, \t, \n, \v, \f, \r.
bool IsScanSpace(char c);
// Decimal digits of the C locale only: bytes of 0x80 and above are never digits.
bool IsScanDigit(char c);

// Reads one integer at pos the way sscanf's "%d" does: white space skipped, an optional sign,
// then at least one decimal digit; advances pos past what was read. Values outside the 32-bit
// signed range saturate at its ends (as strtol does at the ends of its own range), so no digit
// string, however long, overflows. Nothing read: nullopt and pos unchanged.
std::optional<int32_t> ScanDecimal(std::string_view text, size_t& pos);

}  // namespace korvalin
