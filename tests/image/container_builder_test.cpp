// Building containers: the exact layout and the limits of the format.
#include "image/container_builder.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <string>

#include "image/container.h"

namespace korvalin {
namespace {

// Builds containers and compares them with the format byte by byte, at its size limits and through
// the parser. A container is a length word whose top bit tells of a date, a checksum, the label
// with its length, the optional date with its length, then the payload. BuildContainer returns
// either the bytes or a fault.
TEST(BuildContainer, WritesTheHeaderFieldsTextsAndPayload) {
    const uint8_t payload[] = {0xAA};
    const BuildResult result = BuildContainer("A-1.2", "x", payload);
    ASSERT_EQ(result.Fault, BuildFault::None);
    // The checksum is taken with its own field at zero: the words 0x0011, 0x8000, 0x0005, 0x2D41,
    // 0x2E31, 0x0132, 0x7800 and 0x00AA add up, with the carry brought round, to 0x5565.
    const std::vector<uint8_t> expected = {0x11, 0x00, 0x00, 0x80,  // 17 bytes, has a date
                                           0x65, 0x55,              // checksum
                                           0x05, 0x00, 'A',  '-',  '1',
                                           '.',  '2',  0x01, 0x00, 'x',  // date
                                           0xAA};
    EXPECT_EQ(result.Bytes, expected);
}

TEST(BuildContainer, WithoutDateLeavesTheFlagClear) {
    const BuildResult result = BuildContainer("A-1.2", std::nullopt, {});
    // 8 header bytes and 5 of label: without a date its length field is left out as well.
    ASSERT_EQ(result.Bytes.size(), 13u);
    EXPECT_EQ(result.Bytes[3], 0x00);
    EXPECT_EQ(result.Bytes[0], 13);
}

TEST(BuildContainer, RefusesWhatTheFormatCannotHold) {
    // Text lengths are stored in 16 bits, so 65535 is the longest text and 65536 the first to be
    // refused.
    const std::string longText(65536, 'a');
    const std::string longestText(65535, 'a');
    EXPECT_EQ(BuildContainer(longText, std::nullopt, {}).Fault, BuildFault::LabelTooLong);
    EXPECT_EQ(BuildContainer("A-1.2", longText, {}).Fault, BuildFault::DateTooLong);
    const BuildResult longest = BuildContainer(longestText, longestText, {});
    EXPECT_EQ(longest.Fault, BuildFault::None);
    EXPECT_EQ(longest.Bytes.size(), 8u + 65535u + 2u + 65535u);

    // Address space only: the builder must refuse before it touches the payload.
    constexpr size_t kPayloadSize = size_t{0x7FFFFFFF} - 12;  // 13 header bytes make 2^31
    // PROT_NONE makes any read of the payload crash the test, so the refusal has to come from the
    // size alone.
    void* reserved = ::mmap(nullptr, kPayloadSize, PROT_NONE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    const std::span<const uint8_t> huge(static_cast<const uint8_t*>(reserved), kPayloadSize);
    const BuildResult tooLarge = BuildContainer("A-1.2", std::nullopt, huge);
    // A total of 2^31 would need the bit that serves as the date flag.
    EXPECT_EQ(tooLarge.Fault, BuildFault::TooLarge);
    EXPECT_TRUE(tooLarge.Bytes.empty());
    ::munmap(reserved, kPayloadSize);
}

TEST(BuildContainer, RoundTripsThroughTheParser) {
    const uint8_t payload[] = {1, 2, 3, 4, 5};
    // Not const, because reading clears the checksum in these bytes; the view also points into
    // them, so they must stay alive.
    BuildResult built = BuildContainer("ZELT-9.13as", "09.10.2012 18:02:35", payload);
    const ContainerResult read = ReadContainer(built.Bytes);
    ASSERT_EQ(read.Fault, ContainerFault::None);
    EXPECT_EQ(read.View.VersionText, "ZELT-9.13as");
    EXPECT_EQ(read.View.DateText, "09.10.2012 18:02:35");
    EXPECT_TRUE(std::equal(read.View.Payload.begin(), read.View.Payload.end(), payload));
}

}  // namespace
}  // namespace korvalin
