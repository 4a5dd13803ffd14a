// Encoding, finding and checking the trailer of a bound image.
#include "image/bound_image.h"

#include <algorithm>

#include "image/little_endian.h"

namespace korvalin {

namespace {

constexpr size_t kMagicOffset = 0;
constexpr size_t kVersionOffset = 8;
constexpr size_t kLengthOffsetInTrailer = 12;
constexpr size_t kImageOffsetOffset = 16;
constexpr size_t kImageLengthOffset = 24;
constexpr size_t kDigestOffset = 32;
static_assert(kDigestOffset + sizeof(Sha256Digest) == kTrailerSize);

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

uint64_t AlignedEnd(uint64_t end) {
    return (end + kBoundAlignment - 1) / kBoundAlignment * kBoundAlignment;
}

std::array<uint8_t, kTrailerSize> EncodeTrailer(const BoundTrailer& trailer) {
    std::array<uint8_t, kTrailerSize> bytes{};
    std::copy(kTrailerMagic.begin(), kTrailerMagic.end(), bytes.begin() + kMagicOffset);
    WriteU32Le(bytes.data() + kVersionOffset, trailer.FormatVersion);
    WriteU32Le(bytes.data() + kLengthOffsetInTrailer, kTrailerSize);
    WriteU64Le(bytes.data() + kImageOffsetOffset, trailer.ImageOffset);
    WriteU64Le(bytes.data() + kImageLengthOffset, trailer.ImageLength);
    std::copy(trailer.Digest.begin(), trailer.Digest.end(), bytes.begin() + kDigestOffset);
    return bytes;
}

TrailerResult DecodeTrailer(std::span<const uint8_t, kTrailerSize> bytes, uint64_t dataEnd) {
    TrailerResult result;
    if (!std::equal(kTrailerMagic.begin(), kTrailerMagic.end(), bytes.begin() + kMagicOffset)) {
        return result;
    }
    BoundTrailer& trailer = result.Trailer;
    trailer.FormatVersion = ReadU32Le(bytes.data() + kVersionOffset);
    trailer.ImageOffset = ReadU64Le(bytes.data() + kImageOffsetOffset);
    trailer.ImageLength = ReadU64Le(bytes.data() + kImageLengthOffset);
    std::copy_n(bytes.begin() + kDigestOffset, trailer.Digest.size(), trailer.Digest.begin());
    if (trailer.FormatVersion != kBoundFormatVersion ||
        ReadU32Le(bytes.data() + kLengthOffsetInTrailer) != kTrailerSize) {
        result.Fault = TrailerFault::UnknownVersion;
        return result;
    }
    const uint64_t trailerStart = dataEnd < kTrailerSize ? 0 : dataEnd - kTrailerSize;
    const bool fits = dataEnd >= kTrailerSize && trailer.ImageLength > 0 &&
                      trailer.ImageOffset <= trailerStart &&
                      trailer.ImageLength <= trailerStart - trailer.ImageOffset &&
                      AlignedEnd(trailer.ImageOffset + trailer.ImageLength) == trailerStart;
    result.Fault = fits ? TrailerFault::None : TrailerFault::BadBounds;
    return result;
}

TrailerFault CheckBoundBytes(const BoundTrailer& trailer,
                             std::span<const uint8_t> imageAndPadding) {
    if (imageAndPadding.size() < trailer.ImageLength) {
        return TrailerFault::BadBounds;
    }
    const std::span<const uint8_t> image = imageAndPadding.first(trailer.ImageLength);
    const std::span<const uint8_t> padding = imageAndPadding.subspan(trailer.ImageLength);
    const std::optional<Sha256Digest> digest = Sha256(image);
    const bool zeros =
        std::all_of(padding.begin(), padding.end(), [](uint8_t b) { return b == 0; });
    return digest && *digest == trailer.Digest && zeros ? TrailerFault::None
                                                        : TrailerFault::DigestMismatch;
}

ProgramParts TakeProgramApart(std::span<const uint8_t> file) {
    ProgramParts parts;
    parts.Layout = ReadProgramLayout(file);
    parts.AppendableEnd = AppendableEnd(parts.Layout, file.size());
    parts.ProgramEnd = parts.AppendableEnd;
    if (parts.AppendableEnd < kTrailerSize) {
        return parts;
    }
    const uint64_t trailerStart = parts.AppendableEnd - kTrailerSize;
    parts.Binding =
        DecodeTrailer(file.subspan(trailerStart).first<kTrailerSize>(), parts.AppendableEnd);
    if (parts.Binding.Fault != TrailerFault::None) {
        return parts;
    }
    const BoundTrailer& trailer = parts.Binding.Trailer;
    parts.Binding.Fault = CheckBoundBytes(
        trailer, file.subspan(trailer.ImageOffset, trailerStart - trailer.ImageOffset));
    if (parts.Binding.Fault == TrailerFault::None) {
        parts.ProgramEnd = trailer.ImageOffset;
    }
    return parts;
}

std::span<const uint8_t> BoundImageBytes(std::span<const uint8_t> file, const ProgramParts& parts) {
    const BoundTrailer& trailer = parts.Binding.Trailer;
    return file.subspan(trailer.ImageOffset, trailer.ImageLength);
}

std::vector<uint8_t> UnboundProgram(std::span<const uint8_t> file, const ProgramParts& parts) {
    std::vector<uint8_t> program(file.begin(),
                                 file.begin() + static_cast<ptrdiff_t>(parts.ProgramEnd));
    const std::optional<PeCertificates>& certificates = parts.Layout.Certificates;
    if (certificates && certificates->EntryOffset + 8 <= program.size()) {
        std::fill_n(program.begin() + static_cast<ptrdiff_t>(certificates->EntryOffset), 8, 0);
    }
    UpdatePeChecksum(program);
    return program;
}

std::optional<std::vector<uint8_t>> BindImage(std::vector<uint8_t> program,
                                              std::span<const uint8_t> image) {
    const std::optional<Sha256Digest> digest = Sha256(image);
    if (!digest) {
        return std::nullopt;
    }
    const BoundTrailer trailer{kBoundFormatVersion, program.size(), image.size(), *digest};
    program.insert(program.end(), image.begin(), image.end());
    program.resize(AlignedEnd(program.size()), 0);
    const std::array<uint8_t, kTrailerSize> encoded = EncodeTrailer(trailer);
    program.insert(program.end(), encoded.begin(), encoded.end());
    UpdatePeChecksum(program);
    return program;
}

}  // namespace korvalin
