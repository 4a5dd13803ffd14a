// Recognising ELF and PE files and finding a PE file's certificate table.
#include "image/program_layout.h"

#include <algorithm>
#include <array>

#include "image/little_endian.h"

namespace korvalin {

namespace {

constexpr std::array<uint8_t, 4> kElfMagic = {0x7F, 'E', 'L', 'F'};

// PE: the DOS header's "MZ" and, at the offset in its word at 0x3C, "PE\0\0" and the COFF header.
constexpr size_t kDosNewHeaderOffset = 0x3C;
constexpr std::array<uint8_t, 4> kPeSignature = {'P', 'E', 0, 0};
constexpr size_t kCoffHeaderSize = 20;
constexpr size_t kOptionalHeaderSizeField = 16;  // inside the COFF header
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
// Inside the optional header: the number of directories, and where the directories start.
constexpr size_t kPe32DirectoryCount = 92;
constexpr size_t kPe32Directories = 96;
constexpr size_t kPe32PlusDirectoryCount = 108;
constexpr size_t kPe32PlusDirectories = 112;
constexpr size_t kChecksumField = 64;       // inside the optional header, PE32 and PE32+ alike
constexpr uint32_t kSecurityDirectory = 4;  // IMAGE_DIRECTORY_ENTRY_SECURITY
constexpr size_t kDirectoryEntrySize = 8;

bool StartsWith(std::span<const uint8_t> bytes, size_t at, std::span<const uint8_t> magic) {
    if (at > bytes.size() || bytes.size() - at < magic.size()) {
        return false;
    }
    for (size_t i = 0; i < magic.size(); ++i) {
        if (bytes[at + i] != magic[i]) {
            return false;
        }
    }
    return true;
}

bool Holds(std::span<const uint8_t> bytes, size_t at, size_t length) {
    return at <= bytes.size() && bytes.size() - at >= length;
}

// The PE layout when `head` is a PE file's start; nothing otherwise.
std::optional<ProgramLayout> ReadPeLayout(std::span<const uint8_t> head) {
    if (!Holds(head, 0, kDosNewHeaderOffset + 4) || head[0] != 'M' || head[1] != 'Z') {
        return std::nullopt;
    }
    const size_t peHeader = ReadU32Le(head.data() + kDosNewHeaderOffset);
    if (!StartsWith(head, peHeader, kPeSignature) ||
        !Holds(head, peHeader, kPeSignature.size() + kCoffHeaderSize)) {
        return std::nullopt;
    }
    const size_t coff = peHeader + kPeSignature.size();
    const uint16_t optionalSize = ReadU16Le(head.data() + coff + kOptionalHeaderSizeField);
    const size_t optional = coff + kCoffHeaderSize;
    if (!Holds(head, optional, optionalSize) || optionalSize < 2) {
        return std::nullopt;
    }
    const uint16_t magic = ReadU16Le(head.data() + optional);
    if (magic != kPe32Magic && magic != kPe32PlusMagic) {
        return std::nullopt;
    }
    const bool plus = magic == kPe32PlusMagic;
    const size_t countAt = plus ? kPe32PlusDirectoryCount : kPe32DirectoryCount;
    const size_t directories = plus ? kPe32PlusDirectories : kPe32Directories;
    ProgramLayout layout{ProgramFormat::Pe, std::nullopt, std::nullopt};
    if (optionalSize >= kChecksumField + 4) {
        layout.PeChecksumOffset = optional + kChecksumField;
    }
    if (optionalSize < countAt + 4) {
        return layout;
    }
    const uint32_t count = ReadU32Le(head.data() + optional + countAt);
    const size_t entry = optional + directories + kSecurityDirectory * kDirectoryEntrySize;
    if (count <= kSecurityDirectory ||
        entry + kDirectoryEntrySize > optional + size_t{optionalSize}) {
        return layout;
    }
    layout.Certificates =
        PeCertificates{entry, ReadU32Le(head.data() + entry), ReadU32Le(head.data() + entry + 4)};
    return layout;
}

}  // namespace

ProgramLayout ReadProgramLayout(std::span<const uint8_t> head) {
    head = head.first(std::min(head.size(), kProgramHeadSize));
    if (StartsWith(head, 0, kElfMagic)) {
        return ProgramLayout{ProgramFormat::Elf, std::nullopt, std::nullopt};
    }
    if (std::optional<ProgramLayout> pe = ReadPeLayout(head)) {
        return *pe;
    }
    return {};
}

void PeChecksumStream::Add(std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes) {
        const bool inField = length_ >= field_ && length_ - field_ < 4;
        // An even offset is a word's low byte, an odd one its high byte.
        total_ += inField ? 0u : uint64_t{byte} << ((length_ & 1u) * 8u);
        ++length_;
    }
}

// Summing with end-around carry word by word gives 0 only for a zero total, and otherwise the
// value in 1..0xFFFF that the total leaves modulo 0xFFFF: so it is folded once, at the end.
uint32_t PeChecksumStream::Value() const {
    const uint64_t sum = total_ == 0 ? 0 : (total_ - 1) % 0xFFFFu + 1;
    return static_cast<uint32_t>(sum) + static_cast<uint32_t>(length_);
}

uint32_t PeChecksum(std::span<const uint8_t> file, size_t checksumOffset) {
    PeChecksumStream checksum(checksumOffset);
    checksum.Add(file);
    return checksum.Value();
}

void UpdatePeChecksum(std::span<uint8_t> file) {
    const std::optional<size_t> field = ReadProgramLayout(file).PeChecksumOffset;
    if (!field || ReadU32Le(file.data() + *field) == 0) {
        return;
    }
    WriteU32Le(file.data() + *field, PeChecksum(file, *field));
}

uint64_t AppendableEnd(const ProgramLayout& layout, uint64_t fileSize) {
    const std::optional<PeCertificates>& certificates = layout.Certificates;
    if (certificates && certificates->TableSize != 0 && certificates->TableOffset != 0 &&
        certificates->TableOffset < fileSize) {
        return certificates->TableOffset;
    }
    return fileSize;
}

}  // namespace korvalin
