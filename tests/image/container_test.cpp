// The image container: checks in order, the fields read, and the current image it replaces.
#include "image/container.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "container_samples.h"
#include "image/container_builder.h"
#include "image/version.h"

namespace korvalin {
namespace {

using test::Container;
using test::EmbeddedLikeContainer;
using test::SamplePayload;
using test::SetLengthWord;
using test::SetU16;

// Feeds good and spoiled containers to ReadContainer and ParseFirmwareImage. One table of named
// cases serves both: ReadContainer must report the listed fault, and ParseFirmwareImage must leave
// the current image alone for all faults but a bad label. Each case is a function that builds its
// bytes anew, since reading clears the checksum field in the buffer it is given. Accepted
// containers are checked in a table of their own, field by field.
struct FaultCase {
    std::string name;
    std::function<std::vector<uint8_t>()> make;
    ContainerFault fault;
};

// Computes the checksum again after a header field was changed. Without this the reader would stop
// at ChecksumMismatch and never reach the header checks.
std::vector<uint8_t> Resealed(std::vector<uint8_t> bytes) {
    SealContainer(bytes);
    return bytes;
}

const std::vector<FaultCase>& FaultCases() {
    // The cases follow the order of the checks: size, length word, checksum, header bounds, label.
    // A case that is meant to fail a later check must pass all the earlier ones.
    static const std::vector<FaultCase> cases = {
        {"valid with date", [] { return Container("ZELT-9.13as", "today", 100); },
         ContainerFault::None},
        {"valid without date", [] { return Container("ZELT-9.13", std::nullopt, 100); },
         ContainerFault::None},
        {"date of length 0", [] { return Container("ZELT-9.13", "", 3); }, ContainerFault::None},
        {"header only", [] { return Container("ZELT-9.13", "d", 0); }, ContainerFault::None},
        {"version text with a zero byte",
         [] { return Container(std::string_view("ZELT-9.13\0xx", 12), std::nullopt, 5); },
         ContainerFault::None},
        {"exactly 65536 bytes", [] { return Container("ZELT-9.13", std::nullopt, 65536 - 17); },
         ContainerFault::None},
        {"empty", [] { return std::vector<uint8_t>{}; }, ContainerFault::TooShort},
        {"4 bytes matching their length",
         [] {
             // The length word agrees with the size, but the 8 fixed header bytes are not all
             // there, so TooShort has to come before the length comparison.
             return std::vector<uint8_t>{4, 0, 0, 0};
         },
         ContainerFault::TooShort},
        {"7 bytes matching their length", [] { return std::vector<uint8_t>{7, 0, 0, 0, 0, 0, 0}; },
         ContainerFault::TooShort},
        {"one byte longer",
         [] {
             auto bytes = Container("ZELT-9.13", "d", 10);
             // The length word still says 30 (8 + 9 + 2 + 1 + 10), while the buffer now has 31
             // bytes.
             bytes.push_back(0);
             return bytes;
         },
         ContainerFault::LengthMismatch},
        {"one byte shorter",
         [] {
             auto bytes = Container("ZELT-9.13", "d", 10);
             bytes.pop_back();
             return bytes;
         },
         ContainerFault::LengthMismatch},
        {"plain text file",
         [] {
             const std::string text = "just some text, not a container\n";
             // Its first four letters read as a length of 0x7473756A, far from the real size.
             return std::vector<uint8_t>(text.begin(), text.end());
         },
         ContainerFault::LengthMismatch},
        {"checksum changed",
         [] {
             auto bytes = Container("ZELT-9.13", "d", 10);
             // Spoils the stored checksum and leaves the bytes it covers as they were.
             bytes[4] ^= 0x01;
             return bytes;
         },
         ContainerFault::ChecksumMismatch},
        {"exactly 65536 bytes with a non-zero checksum",
         [] {
             // The checksum covers the length modulo 65536, here 0 bytes, so the right value is 0
             // and a stored 1 must fail.
             auto bytes = Container("ZELT-9.13", std::nullopt, 65536 - 17);
             SetU16(bytes, 4, 1);
             return bytes;
         },
         ContainerFault::ChecksumMismatch},
        {"version text past the end",
         [] {
             // 8 header bytes, 9 of label and 4 of payload make the 21 bytes.
             auto bytes = Container("ZELT-9.13", std::nullopt, 4);
             SetU16(bytes, 6, 14);  // 8 + 14 = 22 > 21
             return Resealed(bytes);
         },
         ContainerFault::HeaderPastEnd},
        {"version text up to the end", [] { return Container("ZELT-9.13", std::nullopt, 0); },
         ContainerFault::None},
        {"date length field past the end",
         [] {
             auto bytes = Container("ZELT-9.13", std::nullopt, 1);
             // The length stays 18 and only the date flag is added. The date length would then
             // take bytes 17 and 18, but the last byte is 17.
             SetLengthWord(bytes, static_cast<uint32_t>(bytes.size()) | kHasDateFlag);
             return Resealed(bytes);
         },
         ContainerFault::HeaderPastEnd},
        {"date text past the end",
         [] {
             // The date length field is at 8 + 9 = 17, right after the label, and the whole
             // container has 22 bytes.
             auto bytes = Container("ZELT-9.13", "d", 2);
             SetU16(bytes, 17, 4);  // 20 + 4 > 22
             return Resealed(bytes);
         },
         ContainerFault::HeaderPastEnd},
        {"version length 0xFFFF",
         [] {
             auto bytes = Container("ZELT-9.13", std::nullopt, 100);
             // 8 + 65535 would wrap to 7 in 16 bits and seem to fit, so the bound has to be
             // computed in a wider type.
             SetU16(bytes, 6, 0xFFFF);
             return Resealed(bytes);
         },
         ContainerFault::HeaderPastEnd},
        {"label rejected", [] { return Container("ZELT-9", "d", 10); }, ContainerFault::BadLabel},
        {"label cut to nothing by a zero byte",
         [] { return Container(std::string_view("\0ZELT-9.13", 10), "d", 1); },
         ContainerFault::BadLabel},
    };
    return cases;
}

// Tells whether the reader got as far as the checksum. From there on it has cleared the field at
// 4, whatever fault follows; before that it must not have touched the buffer.
bool PassesLengthCheck(ContainerFault fault) {
    return fault != ContainerFault::TooShort && fault != ContainerFault::LengthMismatch;
}

TEST(ReadContainer, RunsTheChecksInOrder) {
    for (const FaultCase& c : FaultCases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.make();
        const std::vector<uint8_t> before = bytes;
        const ContainerResult result = ReadContainer(bytes);
        EXPECT_EQ(result.Fault, c.fault) << DescribeFault(result.Fault);
        if (PassesLengthCheck(c.fault)) {
            // The checksum field is left at 0, and only it is changed.
            EXPECT_EQ(bytes[4], 0);
            EXPECT_EQ(bytes[5], 0);
            // With the two checksum bytes put back, the comparison of the whole buffer shows that
            // nothing else was changed.
            bytes[4] = before[4];
            bytes[5] = before[5];
        }
        EXPECT_EQ(bytes, before);
    }
}

TEST(ReadContainer, ReadsTheFieldsOfTheEmbeddedLikeImage) {
    std::vector<uint8_t> bytes = EmbeddedLikeContainer();
    ASSERT_EQ(bytes.size(), 239202u);
    const ContainerResult result = ReadContainer(bytes);
    ASSERT_EQ(result.Fault, ContainerFault::None);
    const ContainerView& view = result.View;
    EXPECT_EQ(view.TotalLength, 239202u);
    EXPECT_TRUE(view.HasDate);
    EXPECT_EQ(view.VersionLength, 9u);
    EXPECT_EQ(view.VersionText, "TAVI-2.19");
    EXPECT_EQ(view.DateLength, 19u);
    EXPECT_EQ(view.DateText, "09.10.2012 18:02:35");
    // 8 fixed bytes, 9 of label, 2 of date length and 19 of date make 38.
    EXPECT_EQ(view.HeaderLength, 38u);
    // 239202 - 3 * 65536 = 42594.
    EXPECT_EQ(view.ChecksumCovers, 42594u);
    // The stored value is kept in the view, as the field in the buffer already reads 0 by now.
    EXPECT_EQ(view.StoredChecksum, view.ComputedChecksum);
    EXPECT_EQ(view.Payload.size(), 239164u);
    // The payload is a view into the caller's buffer and not a copy, so the buffer must outlive
    // it.
    EXPECT_EQ(view.Payload.data(), bytes.data() + 38);
}

TEST(ReadContainer, ProtectsOnlyTheFirstLengthMod65536Bytes) {
    const std::vector<uint8_t> original = EmbeddedLikeContainer();
    struct Change {
        size_t offset;
        ContainerFault fault;
    };
    // 0x08 is the first label byte, 42593 the last byte under the checksum and 42594 the first one
    // outside it. Changes from there to the end of the payload go unnoticed.
    const Change changes[] = {{0x08, ContainerFault::ChecksumMismatch},
                              {42593, ContainerFault::ChecksumMismatch},
                              {42594, ContainerFault::None},
                              {239201, ContainerFault::None}};
    for (const Change& change : changes) {
        SCOPED_TRACE(change.offset);
        std::vector<uint8_t> bytes = original;
        bytes[change.offset] ^= 0x5A;
        EXPECT_EQ(ReadContainer(bytes).Fault, change.fault);
    }
}

TEST(ReadContainer, CutsTextsAtAZeroByte) {
    std::vector<uint8_t> bytes =
        Container(std::string_view("ZELT-9.13\0rest", 14), std::string_view("12.05\0zz", 8), 3);
    const ContainerResult result = ReadContainer(bytes);
    ASSERT_EQ(result.Fault, ContainerFault::None);
    EXPECT_EQ(result.View.VersionText, "ZELT-9.13");
    EXPECT_EQ(result.View.DateText, "12.05");
    // The header is measured by the stored lengths, 14 and 8, and not by the cut texts; otherwise
    // the payload would start too early.
    EXPECT_EQ(result.View.HeaderLength, 8u + 14u + 2u + 8u);
}

TEST(DescribeFault, GivesADistinctSentenceForEachFault) {
    // The list is written by hand, so a new fault has to be added here to be covered.
    const ContainerFault faults[] = {
        ContainerFault::None,           ContainerFault::TooShort,
        ContainerFault::LengthMismatch, ContainerFault::ChecksumMismatch,
        ContainerFault::HeaderPastEnd,  ContainerFault::BadLabel};
    std::vector<std::string_view> seen;
    for (const ContainerFault fault : faults) {
        const std::string_view text = DescribeFault(fault);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(std::find(seen.begin(), seen.end(), text), seen.end()) << text;
        seen.push_back(text);
    }
}

// The current image before each parse: a recognisable previous image.
CurrentImage PreviousImage() {
    // Family, suffix, number, date and payload all hold values that no case container produces, so
    // any field that is overwritten shows up.
    return CurrentImage{TFirmwareVersion{"OLD", "prev", 4242, 0}, "01.01.2000",
                        ImagePayload({1, 2, 3}, 0)};
}

TEST(ParseFirmwareImage, RejectionsLeaveTheCurrentImageAsItWas) {
    for (const FaultCase& c : FaultCases()) {
        // Accepted containers replace the image, and a bad label changes part of it; both have
        // tests of their own.
        if (c.fault == ContainerFault::None || c.fault == ContainerFault::BadLabel) {
            continue;
        }
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.make();
        CurrentImage current = PreviousImage();
        EXPECT_FALSE(ParseFirmwareImage(current, bytes));
        EXPECT_EQ(current.ImageVersion, PreviousImage().ImageVersion);
        EXPECT_EQ(current.ImageDate, PreviousImage().ImageDate);
        EXPECT_EQ(current.ImageData, PreviousImage().ImageData);
        if (PassesLengthCheck(c.fault)) {
            EXPECT_EQ(bytes[4], 0);
            EXPECT_EQ(bytes[5], 0);
        }
    }
}

TEST(ParseFirmwareImage, RejectedLabelReplacesFamilyAndEmptiesSuffixOnly) {
    std::vector<uint8_t> bytes = Container("ZELT-9", "d", 10);
    CurrentImage current = PreviousImage();
    EXPECT_FALSE(ParseFirmwareImage(current, bytes));
    // The family and the empty suffix are stored before the number is found to be bad, so the old
    // 4242 stays beside the new family. Date and payload are taken only after the label has
    // passed.
    EXPECT_EQ(current.ImageVersion, (TFirmwareVersion{"ZELT", "", 4242, 0}));
    EXPECT_EQ(current.ImageDate, PreviousImage().ImageDate);
    EXPECT_EQ(current.ImageData, PreviousImage().ImageData);
    EXPECT_EQ(bytes[4], 0);
    EXPECT_EQ(bytes[5], 0);
}

struct AcceptCase {
    std::string name;
    std::vector<uint8_t> bytes;
    TFirmwareVersion version;
    std::string date;
    size_t payloadSize;
};

// Starts each case from the previous image, so an empty date in the result means that the old date
// was really replaced and not just skipped.
TEST(ParseFirmwareImage, AcceptedContainerReplacesTheWholeImage) {
    // A missing date block and a date of length 0 both give an empty date. The label Unknown
    // becomes family unk with number 1, and a zero byte in a label drops the suffix behind it.
    const AcceptCase cases[] = {
        {"embedded-like",
         EmbeddedLikeContainer(),
         {"TAVI", "", 219, 0},
         "09.10.2012 18:02:35",
         239164},
        {"no date block", Container("ZELT-9.13as", std::nullopt, 7), {"ZELT", "as", 913, 0}, "", 7},
        {"date of length 0", Container("MUVO-1.5", "", 7), {"MUVO", "", 105, 0}, "", 7},
        {"header only", Container("ZELT-9.13", "d", 0), {"ZELT", "", 913, 0}, "d", 0},
        {"Unknown label", Container("Unknown", std::nullopt, 1), {"unk", "", 1, 0}, "", 1},
        {"zero byte in the label",
         Container(std::string_view("ZELT-9.13\0as", 12), "d", 2),
         {"ZELT", "", 913, 0},
         "d",
         2},
        {"65536 bytes",
         Container("ZELT-9.13", std::nullopt, 65536 - 17),
         {"ZELT", "", 913, 0},
         "",
         65536 - 17},
    };
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsing clears the checksum in its buffer, so it works on a copy and the case keeps the
        // bytes as built.
        std::vector<uint8_t> bytes = c.bytes;
        CurrentImage current = PreviousImage();
        ASSERT_TRUE(ParseFirmwareImage(current, bytes));
        EXPECT_EQ(current.ImageVersion, c.version);
        EXPECT_EQ(current.ImageDate, c.date);
        ASSERT_EQ(current.ImageData.size(), c.payloadSize);
        // The payload is the tail of the container: its expected start is counted back from the
        // end of the untouched bytes, without relying on the header length.
        EXPECT_TRUE(std::equal(current.ImageData.begin(), current.ImageData.end(),
                               c.bytes.end() - static_cast<std::ptrdiff_t>(c.payloadSize)));
        EXPECT_EQ(bytes[4], 0);
        EXPECT_EQ(bytes[5], 0);
    }
}

TEST(ParseFirmwareImage, LabelWithoutSuffixAfterOneWithSuffixShowsNone) {
    // One image object goes through both parses, so a suffix left over from the first would show
    // as ZELT-9.14as.
    CurrentImage current;
    std::vector<uint8_t> first = Container("ZELT-9.13as", std::nullopt, 4);
    std::vector<uint8_t> second = Container("ZELT-9.14", std::nullopt, 4);
    ASSERT_TRUE(ParseFirmwareImage(current, first));
    EXPECT_EQ(FormatVersion(current.ImageVersion), "ZELT-9.13as");
    ASSERT_TRUE(ParseFirmwareImage(current, second));
    EXPECT_EQ(FormatVersion(current.ImageVersion), "ZELT-9.14");
}

}  // namespace
}  // namespace korvalin
