// Little-endian reads and writes of 16- and 32-bit fields in byte buffers.
#pragma once

#include <cstdint>

namespace korvalin {

// Builds and splits values with shifts, so the result does not depend on the host's byte order or
// on alignment: 0x1234 is stored as 0x34, 0x12. The caller guarantees 2 or 4 accessible bytes.
inline uint16_t ReadU16Le(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

inline uint32_t ReadU32Le(const uint8_t* at) {
    // Each byte is widened to unsigned before shifting, which keeps the top byte out of an int's
    // sign bit.
    return uint32_t{at[0]} | (uint32_t{at[1]} << 8) | (uint32_t{at[2]} << 16) |
           (uint32_t{at[3]} << 24);
}

inline void WriteU16Le(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFFu);
    at[1] = static_cast<uint8_t>(value >> 8);
}

inline void WriteU32Le(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFFu);
    }
}

}  // namespace korvalin
