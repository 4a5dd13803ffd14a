// Binding an image into a program's bytes and finding it again: the trailer, every kind of damage,
// removal, and a Windows program's certificate table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "image/bound_image.h"
#include "image/little_endian.h"

namespace korvalin {
namespace {

// Bytes that stand for a program: an ELF start and some odd length, so that padding is needed.
std::vector<uint8_t> ElfProgram(size_t size = 1001) {
    // The size must be at least 4, since the magic is copied over the first bytes without a check.
    // With the default 1001 and a 37-byte image the end is 1038, which needs 2 bytes of padding.
    std::vector<uint8_t> bytes(size, 0x90);
    const uint8_t magic[] = {0x7F, 'E', 'L', 'F'};
    std::copy(std::begin(magic), std::end(magic), bytes.begin());
    return bytes;
}

std::vector<uint8_t> SampleImage(size_t size = 37) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // Neighbouring bytes differ (3, 10, 17, ...), so an image found one byte too early or too
        // late does not compare equal.
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

std::vector<uint8_t> Bound(const std::vector<uint8_t>& program, const std::vector<uint8_t>& image) {
    std::optional<std::vector<uint8_t>> bound = BindImage(program, image);
    EXPECT_TRUE(bound.has_value());
    // A refused binding is recorded by the expectation above and goes on as an empty vector,
    // because a function that returns a value cannot use ASSERT.
    return bound.value_or(std::vector<uint8_t>{});
}

TEST(BoundImage, IsFoundWhereItWasBoundAndEndsOnEightBytes) {
    // With the 37-byte image these end at 1037, 1038 and 1044, so the padding before the trailer
    // is 3, 2 and 4 bytes.
    for (const size_t programSize : {size_t{1000}, size_t{1001}, size_t{1007}}) {
        const std::vector<uint8_t> program = ElfProgram(programSize);
        const std::vector<uint8_t> image = SampleImage();
        const std::vector<uint8_t> bound = Bound(program, image);
        EXPECT_EQ(bound.size() % kBoundAlignment, 0U);
        EXPECT_EQ(bound.size(), AlignedEnd(programSize + image.size()) + kTrailerSize);
        const ProgramParts parts = TakeProgramApart(bound);
        ASSERT_EQ(parts.Binding.Fault, TrailerFault::None) << programSize;
        EXPECT_EQ(parts.Layout.Format, ProgramFormat::Elf);
        // The image follows the program directly, even at an odd offset; padding goes after the
        // image, not before it.
        EXPECT_EQ(parts.Binding.Trailer.ImageOffset, programSize);
        const std::span<const uint8_t> found = BoundImageBytes(bound, parts);
        EXPECT_EQ(std::vector<uint8_t>(found.begin(), found.end()), image);
        // Unbinding must give back the exact length too, which works because the image offset in
        // the trailer marks where the program ended.
        EXPECT_EQ(UnboundProgram(bound, parts), program);
    }
}

TEST(BoundImage, AProgramWithoutOneHasNone) {
    const std::vector<uint8_t> program = ElfProgram();
    const ProgramParts parts = TakeProgramApart(program);
    EXPECT_EQ(parts.Binding.Fault, TrailerFault::NoTrailer);
    EXPECT_EQ(parts.ProgramEnd, program.size());
    // Ten bytes cannot hold a trailer, so this must be answered without reading before the start
    // of the data.
    EXPECT_EQ(TakeProgramApart(std::vector<uint8_t>(10)).Binding.Fault, TrailerFault::NoTrailer);
}

TEST(BoundImage, DamageIsToldApartFromNoImage) {
    const std::vector<uint8_t> program = ElfProgram(1001);
    const std::vector<uint8_t> image = SampleImage(37);  // ends at 1038, padded to 1040
    const size_t trailerStart = 1040;
    struct Case {
        const char* What;
        std::function<void(std::vector<uint8_t>&)> Damage;
        TrailerFault Expected;
    };
    // Stores a 64-bit trailer field as two little-endian halves, low half first, to match the
    // trailer's byte order.
    const auto setU64 = [](std::vector<uint8_t>& b, size_t at, uint64_t value) {
        WriteU32Le(b.data() + at, static_cast<uint32_t>(value));
        WriteU32Le(b.data() + at + 4, static_cast<uint32_t>(value >> 32));
    };
    // The cases rely on these places in the trailer: version at 8, its own length at 12, image
    // offset at 16, image length at 24. Cutting out an image byte moves the trailer to 1039 while
    // its fields still lead to 1040, hence BadBounds. The wrapping length added to 1001 would come
    // to 500 in 64 bits. Length 36 ends at 1037, which pads to the same 1040, so the bounds fit
    // and only the digest can tell.
    const Case cases[] = {
        {"a flipped byte in the image", [](auto& b) { b[1001 + 5] ^= 0x01u; },
         TrailerFault::DigestMismatch},
        {"a flipped byte in the digest", [&](auto& b) { b[trailerStart + 40] ^= 0x80u; },
         TrailerFault::DigestMismatch},
        {"a non-zero padding byte", [](auto& b) { b[1039] = 1; }, TrailerFault::DigestMismatch},
        {"the last byte cut off", [](auto& b) { b.pop_back(); }, TrailerFault::NoTrailer},
        {"a byte of the image cut out", [](auto& b) { b.erase(b.begin() + 1010); },
         TrailerFault::BadBounds},
        {"bytes added after the trailer", [](auto& b) { b.insert(b.end(), 8, 0); },
         TrailerFault::NoTrailer},
        {"a newer format version", [&](auto& b) { b[trailerStart + 8] = 2; },
         TrailerFault::UnknownVersion},
        {"another trailer length", [&](auto& b) { b[trailerStart + 12] = 72; },
         TrailerFault::UnknownVersion},
        {"an offset past the trailer", [&](auto& b) { setU64(b, trailerStart + 16, 5000); },
         TrailerFault::BadBounds},
        {"a length that wraps around",
         [&](auto& b) { setU64(b, trailerStart + 24, ~uint64_t{0} - 500); },
         TrailerFault::BadBounds},
        {"a length of zero",
         [&](auto& b) {
             // Offset 1040 with length 0 ends exactly where the trailer starts, so the sum alone
             // would fit; the zero length itself has to be refused.
             setU64(b, trailerStart + 16, 1040);
             setU64(b, trailerStart + 24, 0);
         },
         TrailerFault::BadBounds},
        {"a shorter length inside the same padding",
         [&](auto& b) { setU64(b, trailerStart + 24, 36); }, TrailerFault::DigestMismatch},
    };
    for (const Case& c : cases) {
        // Each case spoils a freshly bound program, so no damage carries over to the next one.
        std::vector<uint8_t> bytes = Bound(program, image);
        c.Damage(bytes);
        EXPECT_EQ(TakeProgramApart(bytes).Binding.Fault, c.Expected) << c.What;
    }
}

TEST(BoundImage, BindingAgainReplacesTheImage) {
    const std::vector<uint8_t> program = ElfProgram();
    const std::vector<uint8_t> first = Bound(program, SampleImage(37));
    const ProgramParts parts = TakeProgramApart(first);
    // Replacing is two steps: strip the old image first, then bind the new one to what is left.
    // Binding straight onto the bound bytes would keep the old image inside the program.
    const std::vector<uint8_t> second = Bound(UnboundProgram(first, parts), SampleImage(90));
    const ProgramParts again = TakeProgramApart(second);
    ASSERT_EQ(again.Binding.Fault, TrailerFault::None);
    EXPECT_EQ(again.Binding.Trailer.ImageLength, 90U);
    // The program still ends at 1001, so repeated binding does not make it grow.
    EXPECT_EQ(again.ProgramEnd, program.size());
}

// A PE32+ file's first bytes: "MZ", the PE header at 0x40 and an optional header whose security
// directory (entry 4 of 16) points at `tableOffset`.
constexpr size_t kSecurityEntry = 0x40 + 4 + 20 + 112 + 4 * 8;
// Builds only the header fields that the layout reader needs. The first 0x200 bytes are zeroed so
// that every other header field, the checksum among them, reads as 0; the size must therefore be
// at least 0x200.
std::vector<uint8_t> PeProgram(size_t size, uint32_t tableOffset, uint32_t tableSize) {
    std::vector<uint8_t> bytes(size, 0xCC);
    std::fill_n(bytes.begin(), 0x200, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // The field at 0x3C holds the file offset of the PE signature.
    WriteU32Le(bytes.data() + 0x3C, 0x40);
    const uint8_t signature[] = {'P', 'E', 0, 0};
    std::copy(std::begin(signature), std::end(signature), bytes.begin() + 0x40);
    // The COFF header follows the 4 signature bytes at 0x40.
    const size_t coff = 0x44;
    // 112 bytes of fixed PE32+ fields and 16 directory entries of 8 bytes make 240.
    WriteU16Le(bytes.data() + coff + 16, 240);  // size of the optional header
    const size_t optional = coff + 20;
    // 0x20B marks PE32+; in that form the directory count is at 108 and the entries start at 112,
    // which kSecurityEntry depends on.
    WriteU16Le(bytes.data() + optional, 0x20B);
    WriteU32Le(bytes.data() + optional + 108, 16);
    // Unlike the other directory entries, this one holds a file offset and not an address in the
    // loaded image.
    WriteU32Le(bytes.data() + kSecurityEntry, tableOffset);
    WriteU32Le(bytes.data() + kSecurityEntry + 4, tableSize);
    return bytes;
}

// Signs as a signing tool does: the certificate table appended on 8 bytes, the entry set.
std::vector<uint8_t> Signed(std::vector<uint8_t> program) {
    // The program must already have PE headers, as the entry is written at a fixed place. The size
    // is taken after padding, so that the entry points at the table and not at the padding.
    program.resize(AlignedEnd(program.size()), 0);
    const auto tableOffset = static_cast<uint32_t>(program.size());
    // The table is filler: the tests depend on its place and its 24 bytes, not on a real
    // signature.
    program.insert(program.end(), 24, 0xAB);
    WriteU32Le(program.data() + kSecurityEntry, tableOffset);
    WriteU32Le(program.data() + kSecurityEntry + 4, 24);
    return program;
}

TEST(BoundImage, AWindowsProgramSignedAfterBindingKeepsItsImageBeforeTheSignature) {
    // The size 0x600 is a multiple of 8 and a bound program ends on 8 bytes, so signing adds just
    // the table and no padding.
    const std::vector<uint8_t> program = PeProgram(0x600, 0, 0);
    const std::vector<uint8_t> image = SampleImage();
    const std::vector<uint8_t> signedAfter = Signed(Bound(program, image));
    const ProgramParts parts = TakeProgramApart(signedAfter);
    EXPECT_EQ(parts.Layout.Format, ProgramFormat::Pe);
    ASSERT_EQ(parts.Binding.Fault, TrailerFault::None);
    // The trailer is looked for in front of the certificate table, since the table now takes the
    // last 24 bytes of the file.
    EXPECT_EQ(parts.AppendableEnd, signedAfter.size() - 24);
    const std::span<const uint8_t> found = BoundImageBytes(signedAfter, parts);
    EXPECT_EQ(std::vector<uint8_t>(found.begin(), found.end()), image);
    // Removing or replacing the image drops the signature, which would no longer match.
    EXPECT_EQ(UnboundProgram(signedAfter, parts), program);  // its checksum field is 0: not set
}

TEST(BoundImage, BindingASignedWindowsProgramDropsItsSignature) {
    const std::vector<uint8_t> program = PeProgram(0x600, 0, 0);
    const std::vector<uint8_t> signedFirst = Signed(program);
    const ProgramParts parts = TakeProgramApart(signedFirst);
    EXPECT_EQ(parts.Binding.Fault, TrailerFault::NoTrailer);
    ASSERT_TRUE(parts.Layout.Certificates.has_value());
    EXPECT_EQ(parts.Layout.Certificates->TableSize, 24U);
    // With no image bound, unbinding still cuts the table off and clears its entry, taking 0x600 +
    // 24 bytes back to 0x600.
    EXPECT_EQ(UnboundProgram(signedFirst, parts), program);
}

TEST(BoundImage, PeChecksumSumsWordsWithCarryAndAddsTheLength) {
    // The words are 0x0201 and 0x0003, the odd last byte being a low byte. Offset 100 lies past
    // the end, so no field is left out of the sum.
    EXPECT_EQ(PeChecksum(std::vector<uint8_t>{0x01, 0x02, 0x03}, 100), 0x0204U + 3);
    // The carry out of 0xFFFF + 0xFFFF goes round; the field at 4 counts as zero.
    EXPECT_EQ(PeChecksum(std::vector<uint8_t>(8, 0xFF), 4), 0xFFFFU + 8);
}

TEST(BoundImage, AWindowsProgramsChecksumIsKeptUpToDateWhenTheLinkerSetOne) {
    constexpr size_t kChecksumField = 0x44 + 20 + 64;
    // 0 stands for a checksum that was never set and must stay 0. 0x1234 is not the right sum for
    // these bytes, so the stored value can match only if it was computed anew.
    for (const uint32_t linkerChecksum : {0u, 0x1234u}) {
        std::vector<uint8_t> program = PeProgram(0x600, 0, 0);
        WriteU32Le(program.data() + kChecksumField, linkerChecksum);
        const std::vector<uint8_t> bound = Bound(program, SampleImage());
        const uint32_t stored = ReadU32Le(bound.data() + kChecksumField);
        EXPECT_EQ(stored, linkerChecksum == 0 ? 0 : PeChecksum(bound, kChecksumField));
        // Unbinding computes the checksum again over the shorter program; it does not bring the
        // old 0x1234 back.
        const std::vector<uint8_t> unbound = UnboundProgram(bound, TakeProgramApart(bound));
        const uint32_t restored = ReadU32Le(unbound.data() + kChecksumField);
        EXPECT_EQ(restored, linkerChecksum == 0 ? 0 : PeChecksum(unbound, kChecksumField));
    }
}

TEST(BoundImage, APeChecksumTakenInPiecesIsThatOfTheWhole) {
    std::vector<uint8_t> file(1001);
    for (size_t i = 0; i < file.size(); ++i) {
        file[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    // Pieces of 1 and 3 bytes split words between calls, so the stream has to remember a lone low
    // byte; pieces of 64 keep words whole until the odd last byte.
    for (const size_t piece : {size_t{1}, size_t{3}, size_t{64}}) {
        PeChecksumStream checksum(101);  // an odd offset: the field straddles two words
        for (size_t at = 0; at < file.size(); at += piece) {
            // The last piece is cut to what is left: with 64-byte pieces it has 41 bytes.
            checksum.Add(std::span(file).subspan(at, std::min(piece, file.size() - at)));
        }
        const std::vector<uint8_t> fieldZeroed = [&] {
            std::vector<uint8_t> copy = file;
            std::fill_n(copy.begin() + 101, 4, 0);
            return copy;
        }();
        // The field is zeroed by hand and 5000 lies past the end, so the expected value does not
        // depend on how PeChecksum skips a field at an odd offset.
        EXPECT_EQ(checksum.Value(), PeChecksum(fieldZeroed, 5000)) << piece << "-byte pieces";
    }
}

// The streamed write gives the same bytes whatever the size of its pieces: a certificate entry,
// a checksum field and words that straddle two pieces, a digest over many.
TEST(BoundImage, WritingInSmallPiecesGivesTheSameProgram) {
    constexpr size_t kChecksumField = 0x44 + 20 + 64;
    // The odd size 0x601 makes signing pad to 0x608 before it adds the table.
    std::vector<uint8_t> program = PeProgram(0x601, 0, 0);
    WriteU32Le(program.data() + kChecksumField, 0x1234);
    const std::vector<uint8_t> signedProgram = Signed(program);
    const std::vector<uint8_t> image = SampleImage(300);
    const ProgramParts parts = TakeProgramApart(signedProgram);
    const SpanSource programSource(signedProgram);
    const SpanSource imageSource(image);
    // Writes into a new sink each time; a null image asks for the program without any image.
    const auto write = [&](const ByteSource* withImage, size_t chunkSize) {
        VectorSink sink;
        EXPECT_EQ(WriteBoundProgram(programSource, parts, withImage, sink, chunkSize),
                  BindOutcome::Written);
        return sink.Bytes();
    };
    for (const ByteSource* withImage :
         {static_cast<const ByteSource*>(nullptr), static_cast<const ByteSource*>(&imageSource)}) {
        const std::vector<uint8_t> whole = write(withImage, kStreamChunkSize);
        // The size announced beforehand must match what is written, both with an image and without
        // one.
        EXPECT_EQ(whole.size(),
                  BoundProgramSize(
                      parts, withImage ? std::optional<uint64_t>(image.size()) : std::nullopt));
        // 235 bytes end the first piece inside the 8-byte security entry at 232, and 7-byte pieces
        // split the checksum field at 152 between bytes 153 and 154.
        for (const size_t chunkSize : {size_t{1}, size_t{7}, size_t{kSecurityEntry + 3}}) {
            EXPECT_EQ(write(withImage, chunkSize), whole) << chunkSize << "-byte pieces";
        }
    }
}

TEST(BoundImage, AFileCutShortWhileItIsReadIsReportedAndNotWritten) {
    const std::vector<uint8_t> program = ElfProgram();
    const std::vector<uint8_t> image = SampleImage(300);
    const ProgramParts parts = TakeProgramApart(program);
    // Sources that claim more bytes than they hold, as a file that shrank after it was opened.
    class CutShort final : public ByteSource {
      public:
        // Keeps only a view, so the vector it is built from must outlive the source.
        explicit CutShort(std::span<const uint8_t> bytes) : bytes_(bytes) {}
        uint64_t Size() const override { return bytes_.size() + 100; }
        bool ReadAt(uint64_t offset, std::span<uint8_t> into) const override {
            // Reads within the real bytes succeed; one that reaches into the claimed 100 extra
            // bytes is left to SpanSource, which has to fail it.
            return SpanSource(bytes_).ReadAt(offset, into);
        }

      private:
        std::span<const uint8_t> bytes_;
    };
    VectorSink sink;
    const CutShort shortImage(image);
    EXPECT_EQ(WriteBoundProgram(SpanSource(program), parts, &shortImage, sink),
              BindOutcome::ImageUnreadable);
    ProgramParts longer = parts;
    // The parts were taken from the whole program and end at 1001, so the end is moved to 1101 to
    // make the writer ask for bytes that are not there.
    longer.ProgramEnd += 100;
    EXPECT_EQ(WriteBoundProgram(CutShort(program), longer, nullptr, sink),
              BindOutcome::ProgramUnreadable);
    // The search starts from the claimed end, where the read fails. That gives no result at all,
    // which differs from a NoTrailer answer.
    EXPECT_FALSE(TakeProgramApart(CutShort(program)).has_value());
}

TEST(BoundImage, OnlyElfAndPeHeadersAreRecognised) {
    EXPECT_EQ(ReadProgramLayout(ElfProgram()).Format, ProgramFormat::Elf);
    EXPECT_EQ(ReadProgramLayout(PeProgram(0x400, 0, 0)).Format, ProgramFormat::Pe);
    std::vector<uint8_t> dosOnly = PeProgram(0x400, 0, 0);
    // The MZ start and the header offset remain, but the signature no longer reads PE.
    dosOnly[0x40] = 'X';
    EXPECT_EQ(ReadProgramLayout(dosOnly).Format, ProgramFormat::Unknown);
    std::vector<uint8_t> farHeader = PeProgram(0x400, 0, 0);
    // Adding the 24 bytes of signature and COFF header to 0xFFFFFFF0 in 32 bits would wrap to 8
    // and look inside the file.
    WriteU32Le(farHeader.data() + 0x3C, 0xFFFFFFF0u);
    EXPECT_EQ(ReadProgramLayout(farHeader).Format, ProgramFormat::Unknown);
    // Two bytes end long before the header offset field at 0x3C.
    EXPECT_EQ(ReadProgramLayout(std::vector<uint8_t>{'M', 'Z'}).Format, ProgramFormat::Unknown);
    EXPECT_EQ(ReadProgramLayout(SampleImage()).Format, ProgramFormat::Unknown);
    // A table that points past the end of the file is no table.
    const std::vector<uint8_t> pastEnd = PeProgram(0x400, 0x9000, 16);
    EXPECT_EQ(AppendableEnd(ReadProgramLayout(pastEnd), pastEnd.size()), pastEnd.size());
}

}  // namespace
}  // namespace korvalin
