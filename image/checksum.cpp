// One's-complement 16-bit sum over a byte sequence.
#include "image/checksum.h"

#include "image/little_endian.h"

namespace korvalin {

namespace {

// Adds with end-around carry. After a carry the low 16 bits are at most 0xFFFE, so adding the
// carry back in can never carry again.
uint16_t AddWithCarry(uint16_t sum, uint16_t word) {
    const uint32_t total = uint32_t{sum} + word;
    return static_cast<uint16_t>((total & 0xFFFFu) + (total >> 16));
}

}  // namespace

uint16_t PacketChecksum(const uint8_t* bytes, uint16_t length) {
    uint16_t sum = 0;
    uint32_t at = 0;
    for (; at + 1 < length; at += 2) {
        const uint16_t word = ReadU16Le(bytes + at);
        sum = AddWithCarry(sum, word);
    }
    if (at < length) {
        sum = AddWithCarry(sum, bytes[at]);
    }
    return sum;
}

}  // namespace korvalin
