// Encoding, finding and checking the trailer of a bound image, and writing a program with an image
// bound or removed, in one pass over the files.
#include "image/bound_image.h"

#include <algorithm>

#include "image/little_endian.h"

namespace korvalin {

namespace {

// Turns a program file into its parts and writes it back with an image bound or removed.
// TakeProgramApart reads the head and the trailer, lets DecodeTrailer judge the trailer's numbers
// and CheckBoundBytes the bytes they name, and records in ProgramParts where the program proper
// ends. WriteBoundProgram then copies up to that ProgramEnd and, given an image, appends image,
// padding and trailer. BindImage and UnboundProgram run the same writer over memory, so both
// routes give the same bytes. ProgramParts must describe the very program passed with it, since
// its offsets are used on it directly.
constexpr size_t kMagicOffset = 0;
constexpr size_t kVersionOffset = 8;
constexpr size_t kLengthOffsetInTrailer = 12;
constexpr size_t kImageOffsetOffset = 16;
constexpr size_t kImageLengthOffset = 24;
constexpr size_t kDigestOffset = 32;
// The digest is the last field, so this ties the offsets to the trailer size: 32 + 32 = 64.
static_assert(kDigestOffset + sizeof(Sha256Digest) == kTrailerSize);

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
// Stored words 2 and 1 give 0x100000002.
uint64_t ReadU64Le(const uint8_t* at) {
    return uint64_t{ReadU32Le(at)} | (uint64_t{ReadU32Le(at + 4)} << 32);
}

void WriteU64Le(uint8_t* at, uint64_t value) {
    WriteU32Le(at, static_cast<uint32_t>(value & 0xFFFFFFFFu));
    WriteU32Le(at + 4, static_cast<uint32_t>(value >> 32));
}

}  // namespace

std::string_view DescribeTrailerFault(TrailerFault fault) {
    switch (fault) {
        case TrailerFault::None:
            return "no fault";
        case TrailerFault::NoTrailer:
            return "the program carries no bound image";
        case TrailerFault::UnknownVersion:
            return "the bound image's trailer has a format version this program does not know";
        case TrailerFault::BadBounds:
            return "the bound image's trailer names bytes that are not there (a truncated or "
                   "altered program)";
        case TrailerFault::DigestMismatch:
            return "the bound image's SHA-256 differs from the one in its trailer (a damaged "
                   "program)";
    }
    return "unknown fault";
}

// Rounds up to the next multiple of kBoundAlignment and leaves a multiple as it is: 1021 gives
// 1024, 1024 stays 1024. The addition wraps for values within 7 of the 64-bit maximum, so callers
// bound `end` first.
uint64_t AlignedEnd(uint64_t end) {
    return (end + kBoundAlignment - 1) / kBoundAlignment * kBoundAlignment;
}

std::array<uint8_t, kTrailerSize> EncodeTrailer(const BoundTrailer& trailer) {
    std::array<uint8_t, kTrailerSize> bytes{};
    std::copy(kTrailerMagic.begin(), kTrailerMagic.end(), bytes.begin() + kMagicOffset);
    WriteU32Le(bytes.data() + kVersionOffset, trailer.FormatVersion);
    // The length is the constant, not a field of BoundTrailer; DecodeTrailer refuses any other
    // value as UnknownVersion.
    WriteU32Le(bytes.data() + kLengthOffsetInTrailer, kTrailerSize);
    WriteU64Le(bytes.data() + kImageOffsetOffset, trailer.ImageOffset);
    WriteU64Le(bytes.data() + kImageLengthOffset, trailer.ImageLength);
    std::copy(trailer.Digest.begin(), trailer.Digest.end(), bytes.begin() + kDigestOffset);
    return bytes;
}

TrailerResult DecodeTrailer(std::span<const uint8_t, kTrailerSize> bytes, uint64_t dataEnd) {
    TrailerResult result;
    if (!std::equal(kTrailerMagic.begin(), kTrailerMagic.end(), bytes.begin() + kMagicOffset)) {
        // The result still holds its default fault, NoTrailer, and an untouched Trailer.
        return result;
    }
    BoundTrailer& trailer = result.Trailer;
    trailer.FormatVersion = ReadU32Le(bytes.data() + kVersionOffset);
    trailer.ImageOffset = ReadU64Le(bytes.data() + kImageOffsetOffset);
    trailer.ImageLength = ReadU64Le(bytes.data() + kImageLengthOffset);
    std::copy_n(bytes.begin() + kDigestOffset, trailer.Digest.size(), trailer.Digest.begin());
    // Version and length are judged before the bounds, because the offsets mean nothing reliable
    // in a format that is not known.
    if (trailer.FormatVersion != kBoundFormatVersion ||
        ReadU32Le(bytes.data() + kLengthOffsetInTrailer) != kTrailerSize) {
        result.Fault = TrailerFault::UnknownVersion;
        return result;
    }
    // Clamped to 0 so that the subtraction cannot wrap; `fits` then fails on its first test
    // anyway.
    const uint64_t trailerStart = dataEnd < kTrailerSize ? 0 : dataEnd - kTrailerSize;
    // The order of the tests matters: each subtraction or sum is reached only once the tests
    // before it rule out wrapping, even for a huge ImageLength. With dataEnd 1088 the trailer
    // starts at 1024; offset 1000 and length 21 end at 1021, which aligns to 1024 and fits. Length
    // 16 ends at 1016, already aligned, and is refused. An empty image is refused too.
    const bool fits = dataEnd >= kTrailerSize && trailer.ImageLength > 0 &&
                      trailer.ImageOffset <= trailerStart &&
                      trailer.ImageLength <= trailerStart - trailer.ImageOffset &&
                      AlignedEnd(trailer.ImageOffset + trailer.ImageLength) == trailerStart;
    result.Fault = fits ? TrailerFault::None : TrailerFault::BadBounds;
    return result;
}

std::optional<TrailerFault> CheckBoundBytes(const BoundTrailer& trailer, const ByteSource& file,
                                            uint64_t trailerStart) {
    // Stands on its own for callers that did not come through DecodeTrailer: the first test keeps
    // the subtraction from wrapping, and together they put imageEnd at or before trailerStart.
    if (trailerStart < trailer.ImageOffset ||
        trailerStart - trailer.ImageOffset < trailer.ImageLength) {
        return TrailerFault::BadBounds;
    }
    const uint64_t imageEnd = trailer.ImageOffset + trailer.ImageLength;
    Sha256Stream digest;
    bool zeros = true;
    const bool read = ForEachChunk(
        file, trailer.ImageOffset, trailerStart - trailer.ImageOffset,
        [&](uint64_t offset, std::span<uint8_t> chunk) {
            // Splits a chunk that may hold image bytes, padding or both. With imageEnd 1021, a
            // chunk of 24 bytes at 1000 gives 21 to the digest and 3 to the zero check. A chunk
            // starting at or past imageEnd gives the digest nothing; without that case imageEnd -
            // offset would wrap.
            const auto imagePart = static_cast<size_t>(
                offset >= imageEnd ? 0 : std::min<uint64_t>(chunk.size(), imageEnd - offset));
            digest.Add(chunk.first(imagePart));
            const std::span<const uint8_t> padding = chunk.subspan(imagePart);
            zeros = zeros &&
                    std::all_of(padding.begin(), padding.end(), [](uint8_t b) { return b == 0; });
            // Going on even after a nonzero padding byte means that a false result from
            // ForEachChunk stands for a failed read, not for a bad image.
            return true;
        });
    if (!read) {
        return std::nullopt;
    }
    const std::optional<Sha256Digest> found = digest.Finish();
    return found && *found == trailer.Digest && zeros ? TrailerFault::None
                                                      : TrailerFault::DigestMismatch;
}

// Rebases a copy of the trailer to offset 0, since the span begins at the container, and lets the
// span's size stand for trailerStart. The span must therefore end exactly where the trailer
// begins.
TrailerFault CheckBoundBytes(const BoundTrailer& trailer,
                             std::span<const uint8_t> imageAndPadding) {
    BoundTrailer fromStart = trailer;
    fromStart.ImageOffset = 0;
    // Bytes in memory are always there to read.
    return CheckBoundBytes(fromStart, SpanSource(imageAndPadding), imageAndPadding.size()).value();
}

// Nothing is returned only for a failed read. A missing or faulty trailer still gives usable
// parts, with the reason in Binding.Fault.
std::optional<ProgramParts> TakeProgramApart(const ByteSource& file) {
    std::array<uint8_t, kProgramHeadSize> headBytes{};
    const std::span<uint8_t> head = std::span(headBytes).first(
        static_cast<size_t>(std::min<uint64_t>(file.Size(), kProgramHeadSize)));
    if (!file.ReadAt(0, head)) {
        return std::nullopt;
    }
    ProgramParts parts;
    parts.Layout = ReadProgramLayout(head);
    parts.AppendableEnd = AppendableEnd(parts.Layout, file.Size());
    // Holds for each early return below: until an image has passed all checks, everything up to
    // AppendableEnd counts as program.
    parts.ProgramEnd = parts.AppendableEnd;
    if (parts.AppendableEnd < kTrailerSize) {
        return parts;
    }
    const uint64_t trailerStart = parts.AppendableEnd - kTrailerSize;
    std::array<uint8_t, kTrailerSize> trailerBytes{};
    if (!file.ReadAt(trailerStart, trailerBytes)) {
        return std::nullopt;
    }
    parts.Binding = DecodeTrailer(trailerBytes, parts.AppendableEnd);
    if (parts.Binding.Fault != TrailerFault::None) {
        return parts;
    }
    const std::optional<TrailerFault> checked =
        CheckBoundBytes(parts.Binding.Trailer, file, trailerStart);
    if (!checked) {
        return std::nullopt;
    }
    parts.Binding.Fault = *checked;
    if (parts.Binding.Fault == TrailerFault::None) {
        // Moved back only after the digest matched, so a later write drops the old image, its
        // padding and its trailer together.
        parts.ProgramEnd = parts.Binding.Trailer.ImageOffset;
    }
    return parts;
}

ProgramParts TakeProgramApart(std::span<const uint8_t> file) {
    // Bytes in memory are always there to read.
    return TakeProgramApart(SpanSource(file)).value();
}

std::span<const uint8_t> BoundImageBytes(std::span<const uint8_t> file, const ProgramParts& parts) {
    const BoundTrailer& trailer = parts.Binding.Trailer;
    return file.subspan(trailer.ImageOffset, trailer.ImageLength);
}

namespace {

// Zeroes the bytes of `chunk` (which starts at `chunkOffset` in the file) that lie in the
// `length` bytes from `from`.
void ClearRange(std::span<uint8_t> chunk, uint64_t chunkOffset, uint64_t from, uint64_t length) {
    const uint64_t start = std::max(from, chunkOffset);
    const uint64_t end = std::min(from + length, chunkOffset + chunk.size());
    if (start < end) {
        std::fill_n(chunk.begin() + static_cast<ptrdiff_t>(start - chunkOffset), end - start, 0);
    }
}

// The certificate table's directory entry, cleared in the written program: the table is left out.
std::optional<uint64_t> CertificateEntry(const ProgramParts& parts) {
    const std::optional<PeCertificates>& certificates = parts.Layout.Certificates;
    // The whole 8-byte entry must lie inside the bytes that are copied; otherwise there is nothing
    // to clear.
    if (certificates && certificates->EntryOffset + 8 <= parts.ProgramEnd) {
        return certificates->EntryOffset;
    }
    return std::nullopt;
}

// Where the written program's PE checksum goes, read from its head as it is written; nothing when
// it has none or the linker left it unset (zero).
std::optional<uint64_t> ChecksumField(const ByteSource& program, const ProgramParts& parts,
                                      std::optional<uint64_t> clearedEntry, bool& read) {
    std::array<uint8_t, kProgramHeadSize> headBytes{};
    const std::span<uint8_t> head = std::span(headBytes).first(
        static_cast<size_t>(std::min<uint64_t>(parts.ProgramEnd, kProgramHeadSize)));
    read = program.ReadAt(0, head);
    if (!read) {
        return std::nullopt;
    }
    if (clearedEntry) {
        // The layout is read from the head as it will stand in the output, so the entry is cleared
        // here just as copyProgram clears it.
        ClearRange(head, 0, *clearedEntry, 8);
    }
    const std::optional<size_t> field = ReadProgramLayout(head).PeChecksumOffset;
    if (!field || ReadU32Le(head.data() + *field) == 0) {
        return std::nullopt;
    }
    return *field;
}

}  // namespace

// Must stay in step with what WriteBoundProgram appends. ProgramEnd 1000 and an image of 21 bytes
// give 1024 + 64 = 1088; without an image nothing is added. The checksum is written over existing
// bytes and does not count.
uint64_t BoundProgramSize(const ProgramParts& parts, std::optional<uint64_t> imageLength) {
    if (!imageLength) {
        return parts.ProgramEnd;
    }
    return AlignedEnd(parts.ProgramEnd + *imageLength) + kTrailerSize;
}

BindOutcome WriteBoundProgram(const ByteSource& program, const ProgramParts& parts,
                              const ByteSource* image, ByteSink& out, size_t chunkSize) {
    const std::optional<uint64_t> clearedEntry = CertificateEntry(parts);
    bool read = false;
    const std::optional<uint64_t> field = ChecksumField(program, parts, clearedEntry, read);
    if (!read) {
        return BindOutcome::ProgramUnreadable;
    }
    // Without a checksum field the stream gets an offset that no byte of the program reaches, and
    // its value is not used.
    PeChecksumStream checksum(field.value_or(UINT64_MAX));
    bool written = true;
    // All appended bytes pass through here, so the checksum sees them in output order. `written`
    // remembers a refused append, which lets the code below tell a failed write from a failed read
    // when ForEachChunk returns false.
    const auto put = [&](std::span<const uint8_t> bytes) {
        checksum.Add(bytes);
        written = out.Append(bytes);
        return written;
    };
    const auto copyProgram = [&](uint64_t offset, std::span<uint8_t> chunk) {
        if (clearedEntry) {
            ClearRange(chunk, offset, *clearedEntry, 8);
        }
        return put(chunk);
    };
    if (!ForEachChunk(program, 0, parts.ProgramEnd, copyProgram, chunkSize)) {
        return written ? BindOutcome::ProgramUnreadable : BindOutcome::NotWritten;
    }
    if (image != nullptr) {
        Sha256Stream digest;
        const auto copyImage = [&](uint64_t, std::span<uint8_t> chunk) {
            digest.Add(chunk);
            return put(chunk);
        };
        if (!ForEachChunk(*image, 0, image->Size(), copyImage, chunkSize)) {
            return written ? BindOutcome::ImageUnreadable : BindOutcome::NotWritten;
        }
        const std::optional<Sha256Digest> found = digest.Finish();
        if (!found) {
            return BindOutcome::NoDigest;
        }
        const uint64_t imageEnd = parts.ProgramEnd + image->Size();
        const std::array<uint8_t, kBoundAlignment> zeros{};
        const BoundTrailer trailer{kBoundFormatVersion, parts.ProgramEnd, image->Size(), *found};
        // At most 7 zeros are needed, so the 8-byte array suffices; an already aligned end appends
        // an empty span. The trailer comes last because its digest is known only after the whole
        // image has been copied.
        if (!put(std::span(zeros).first(static_cast<size_t>(AlignedEnd(imageEnd) - imageEnd))) ||
            !put(EncodeTrailer(trailer))) {
            return BindOutcome::NotWritten;
        }
    }
    // The sum covers the padding and trailer too, so the field can be filled in only now, over the
    // 4 bytes copied earlier.
    if (field) {
        std::array<uint8_t, 4> value{};
        WriteU32Le(value.data(), checksum.Value());
        if (!out.Overwrite(*field, value)) {
            return BindOutcome::NotWritten;
        }
    }
    return BindOutcome::Written;
}

std::vector<uint8_t> UnboundProgram(std::span<const uint8_t> file, const ProgramParts& parts) {
    VectorSink sink;
    // Bytes in memory are always there to read, and memory always takes them.
    WriteBoundProgram(SpanSource(file), parts, nullptr, sink);
    return std::move(sink.Bytes());
}

std::optional<std::vector<uint8_t>> BindImage(std::vector<uint8_t> program,
                                              std::span<const uint8_t> image) {
    ProgramParts parts;
    parts.Layout = ReadProgramLayout(program);
    parts.Layout.Certificates.reset();  // cleared already, when UnboundProgram made the bytes
    // The whole buffer is the program, so the image starts right at its end. AppendableEnd and
    // Binding keep their defaults, as WriteBoundProgram does not use them.
    parts.ProgramEnd = program.size();
    VectorSink sink;
    const SpanSource imageSource(image);
    if (WriteBoundProgram(SpanSource(program), parts, &imageSource, sink) != BindOutcome::Written) {
        return std::nullopt;
    }
    return std::move(sink.Bytes());
}

}  // namespace korvalin
