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
};

// Reads the format from the first bytes of a file (at most kProgramHeadSize are looked at);
// never reads past `head`.
ProgramLayout ReadProgramLayout(std::span<const uint8_t> head);

// Where appended data must end: at the certificate table of a signed PE file whose table lies
// inside the file, otherwise at the end of the file.
uint64_t AppendableEnd(const ProgramLayout& layout, uint64_t fileSize);

}  // namespace korvalin
