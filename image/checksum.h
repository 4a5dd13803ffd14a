// The 16-bit sum that protects image containers and every boot-loader request.
#pragma once

#include <cstdint>

namespace korvalin {

// One's-complement sum (end-around carry, not complemented) of the first `length` bytes, taken as
// little-endian 16-bit words; an odd last byte counts as a word with a zero high byte. A caller
// with a longer buffer gets the sum of its first (size mod 65536) bytes.
uint16_t PacketChecksum(const uint8_t* bytes, uint16_t length);

}  // namespace korvalin
