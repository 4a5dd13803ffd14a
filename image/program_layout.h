// What a program file's headers say about where data may be appended to it: the kind of
// executable, and on Windows the certificate table (the signature), which must stay last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace korvalin {

enum class ProgramFormat { Unknown, Elf, Pe };

// The headers a layout check needs lie within this many bytes from the start.
constexpr size_t kProgramHeadSize = 4096;

// The security directory of a PE file: where its entry sits in the file, and the certificate
// table it points to (a file offset, not an address).
struct PeCertificates {
    size_t EntryOffset = 0;  // of the 8-byte directory entry, inside the head
    uint32_t TableOffset = 0;
    uint32_t TableSize = 0;  // 0: the program is not signed
};

struct ProgramLayout {
    ProgramFormat Format = ProgramFormat::Unknown;
    std::optional<PeCertificates> Certificates;  // PE files only
    std::optional<size_t> PeChecksumOffset;      // of the optional header's CheckSum field
};

// Reads the format from the first bytes of a file (at most kProgramHeadSize are looked at);
// never reads past `head`.
ProgramLayout ReadProgramLayout(std::span<const uint8_t> head);

// The PE file checksum (the image help library's algorithm): the file's 16-bit little-endian
// words summed with end-around carry, the CheckSum field counted as zero, plus the file's length.
uint32_t PeChecksum(std::span<const uint8_t> file, size_t checksumOffset);

// The same checksum taken over a file's bytes as they go by, in order from its start.
class PeChecksumStream {
  public:
    explicit PeChecksumStream(uint64_t checksumOffset) : field_(checksumOffset) {}
    void Add(std::span<const uint8_t> bytes);  // the next bytes of the file
    uint32_t Value() const;                    // of the bytes added so far

  private:
    uint64_t field_;
    uint64_t length_ = 0;
    uint64_t total_ = 0;  // the plain sum of the 16-bit words; folded only at the end
};

// Sets the CheckSum field of a PE file to its checksum when the linker set one (a zero field
// means "not set" and stays so); other files are left alone.
void UpdatePeChecksum(std::span<uint8_t> file);

// Where appended data must end: at the certificate table of a signed PE file whose table lies
// inside the file, otherwise at the end of the file.
uint64_t AppendableEnd(const ProgramLayout& layout, uint64_t fileSize);

}  // namespace korvalin
