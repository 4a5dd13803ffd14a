// An image container bound into a finished program, so that the program carries its firmware
// without being built again.
//
// The container is appended to the program, followed by zero bytes up to a multiple of 8 (from
// the start of the file) and a fixed trailer, little-endian:
//    0  8   magic "KVLBOUND"
//    8  u32 format version (1)
//   12  u32 trailer length (64)
//   16  u64 file offset of the container
//   24  u64 length of the container
//   32  32  SHA-256 of the container
// On a signed Windows program all of it lies before the certificate table, which stays last, so
// that a signature made after binding covers the image. Binding after signing breaks the
// signature: sign after binding, never before.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "files/byte_stream.h"
#include "image/program_layout.h"
#include "image/sha256.h"

namespace korvalin {

constexpr size_t kTrailerSize = 64;
constexpr uint32_t kBoundFormatVersion = 1;
constexpr uint64_t kBoundAlignment = 8;  // a PE certificate table starts on 8 bytes
constexpr std::array<uint8_t, 8> kTrailerMagic = {'K', 'V', 'L', 'B', 'O', 'U', 'N', 'D'};

struct BoundTrailer {
    uint32_t FormatVersion = kBoundFormatVersion;
    uint64_t ImageOffset = 0;
    uint64_t ImageLength = 0;
    Sha256Digest Digest{};
};

enum class TrailerFault {
    None,
    NoTrailer,       // no magic: the program carries no bound image
    UnknownVersion,  // written by a newer tool
    BadBounds,       // the container does not end where the padding before the trailer begins
    DigestMismatch,  // the container's bytes, or the padding, differ from what the trailer says
};

// One English sentence (no final full stop).
std::string_view DescribeTrailerFault(TrailerFault fault);

uint64_t AlignedEnd(uint64_t end);

std::array<uint8_t, kTrailerSize> EncodeTrailer(const BoundTrailer& trailer);

struct TrailerResult {
    TrailerFault Fault = TrailerFault::NoTrailer;
    BoundTrailer Trailer;  // filled when the magic was found
};

// Reads the trailer held in the last kTrailerSize bytes before `dataEnd` and checks that the
// container it names lies whole before it, followed only by the padding.
TrailerResult DecodeTrailer(std::span<const uint8_t, kTrailerSize> bytes, uint64_t dataEnd);

// Checks the bytes between the container's start and the trailer: the container against the
// digest, then the padding (zeros).
TrailerFault CheckBoundBytes(const BoundTrailer& trailer, std::span<const uint8_t> imageAndPadding);
// The same for a file: the bytes of `file` from the container's start up to `trailerStart`, read
// piece by piece. Nothing when they could not be read.
std::optional<TrailerFault> CheckBoundBytes(const BoundTrailer& trailer, const ByteSource& file,
                                            uint64_t trailerStart);

// A program file held in memory, taken apart.
struct ProgramParts {
    ProgramLayout Layout;
    uint64_t AppendableEnd = 0;  // see AppendableEnd()
    TrailerResult Binding;       // Fault None: a bound image, checked whole
    uint64_t ProgramEnd = 0;     // where the program proper ends: the container's offset if any
};

ProgramParts TakeProgramApart(std::span<const uint8_t> file);
// The same for a program read piece by piece; nothing when it could not be read.
std::optional<ProgramParts> TakeProgramApart(const ByteSource& file);

// The bound image of a program taken apart (Binding.Fault must be None).
std::span<const uint8_t> BoundImageBytes(std::span<const uint8_t> file, const ProgramParts& parts);

// The program without any bound image and without a certificate table (which the change would
// invalidate), the directory entry of the table cleared and a PE checksum brought up to date.
std::vector<uint8_t> UnboundProgram(std::span<const uint8_t> file, const ProgramParts& parts);

// The program bytes (as from UnboundProgram) with `image` bound to them, a PE checksum brought
// up to date. Nothing when the digest cannot be computed.
std::optional<std::vector<uint8_t>> BindImage(std::vector<uint8_t> program,
                                              std::span<const uint8_t> image);

enum class BindOutcome { Written, ProgramUnreadable, ImageUnreadable, NoDigest, NotWritten };

// Writes to `out`, in one pass with one buffer, what UnboundProgram makes of `program` and, when
// `image` is given, what BindImage makes of that and the image. The SHA-256 and a PE checksum are
// taken as the bytes go; the checksum field is written last, over its place in the head.
BindOutcome WriteBoundProgram(const ByteSource& program, const ProgramParts& parts,
                              const ByteSource* image, ByteSink& out,
                              size_t chunkSize = kStreamChunkSize);

// How many bytes WriteBoundProgram writes.
uint64_t BoundProgramSize(const ProgramParts& parts, std::optional<uint64_t> imageLength);

}  // namespace korvalin
