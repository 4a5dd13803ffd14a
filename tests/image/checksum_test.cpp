// The 16-bit one's-complement sum.
#include "image/checksum.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvalin {
namespace {

// Runs PacketChecksum over a table of short byte strings and over a buffer longer than its 16-bit
// length can express.
struct ChecksumCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t expected;
};

TEST(PacketChecksum, SumsLittleEndianWordsWithEndAroundCarry) {
    // For abc the words are 0x6261 and 0x0063, which add up to 0x62C4. In the last case 0x8000 +
    // 0x8000 carries round to 1, and the lone 0xFF makes 0x0100.
    const ChecksumCase cases[] = {
        {"empty", {}, 0x0000},
        {"single byte is the low byte", {0x07}, 0x0007},
        {"abc", {'a', 'b', 'c'}, 0x62C4},
        {"carry wraps round", {0xFF, 0xFF, 0x01, 0x00}, 0x0001},
        {"no final complement", {0xFF, 0xFF}, 0xFFFF},
        {"odd high byte", {0x00, 0x80, 0x00, 0x80, 0xFF}, 0x0100},
    };
    for (const ChecksumCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PacketChecksum(c.bytes.data(), static_cast<uint16_t>(c.bytes.size())),
                  c.expected);
    }
}

TEST(PacketChecksum, LengthIsTakenModulo65536) {
    // 70000 - 65536 = 4464, so the cast length covers just the first 4464 bytes.
    std::vector<uint8_t> buffer(70000);
    for (size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    const uint16_t first4464 = PacketChecksum(buffer.data(), 4464);
    EXPECT_EQ(PacketChecksum(buffer.data(), static_cast<uint16_t>(buffer.size())), first4464);
    buffer[4464] ^= 0xFF;  // outside the summed range
    EXPECT_EQ(PacketChecksum(buffer.data(), static_cast<uint16_t>(buffer.size())), first4464);
}

}  // namespace
}  // namespace korvalin
