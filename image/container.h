// The firmware image container: checking its header and making it the current image.
//
// Layout, little-endian, no gaps:
//   0  u32  bits 0-30 total length of the container, bit 31 "has a date block"
//   4  u16  checksum of the first (total length mod 65536) bytes, computed with this field 0
//   6  u16  version text length n
//   8  n    version text (a label such as TAVI-2.19)
//   8+n u16 date text length d        } only with the date flag
//  10+n d   date text                  }
//   h       payload (opaque), up to the total length
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image/version.h"

namespace korvalin {

constexpr size_t kLengthOffset = 0;
constexpr size_t kChecksumOffset = 4;
constexpr size_t kVersionLengthOffset = 6;
constexpr size_t kFixedHeaderSize = 8;  // length word, checksum, version text length
constexpr size_t kDateLengthSize = 2;   // the u16 in front of the date text
constexpr uint32_t kHasDateFlag = 0x80000000u;
constexpr uint32_t kMaxContainerLength = 0x7FFFFFFFu;  // the length field has 31 bits
constexpr uint16_t kMaxTextLength = 0xFFFFu;           // version and date lengths are u16
// The most bytes a container adds to its payload: both texts at their longest.
constexpr uint32_t kMaxHeaderLength =
    kFixedHeaderSize + kMaxTextLength + kDateLengthSize + kMaxTextLength;

// Why a container was rejected, in the order the checks run.
enum class ContainerFault {
    None,
    TooShort,          // fewer than the 8 bytes of the fixed header
    LengthMismatch,    // the length field differs from the size of the data
    ChecksumMismatch,  // the stored checksum differs from the computed one
    HeaderPastEnd,     // the version or date text reaches past the end of the data
    BadLabel,          // the version text is not a valid label
};

// One English sentence (no final full stop) saying what is wrong.
std::string_view DescribeFault(ContainerFault fault);

// The raw fields of a container, filled as far as the checks got:
//   TooShort: nothing; LengthMismatch: TotalLength, HasDate;
//   ChecksumMismatch: also the three checksum fields;
//   HeaderPastEnd: also VersionLength, and DateLength when it lies inside the data;
//   BadLabel, None: everything.
struct ContainerView {
    uint32_t TotalLength = 0;
    bool HasDate = false;
    uint16_t StoredChecksum = 0;    // as found, before the field was zeroed
    uint16_t ComputedChecksum = 0;  // over ChecksumCovers bytes with the field zeroed
    uint16_t ChecksumCovers = 0;    // TotalLength mod 65536; bytes past it are unprotected
    uint16_t VersionLength = 0;
    uint16_t DateLength = 0;
    std::string VersionText;  // ends at the first zero byte, if any
    std::string DateText;     // ends at the first zero byte; empty without a date block
    uint32_t HeaderLength = 0;
    std::span<const uint8_t> Payload;  // points into the data that was read
};

struct ContainerResult {
    ContainerFault Fault = ContainerFault::None;
    ContainerView View;
};

// Checks a container without keeping it. Like the load into the window, this writes 0 into the
// checksum field of `data` once the length check has passed, and leaves it 0. Never reads
// outside `data`.
ContainerResult ReadContainer(std::span<uint8_t> data);

// The same checks on a container of `size` bytes of which `head` holds the first
// min(size, kMaxHeaderLength): all that the checks read lies there (the checksum covers fewer
// than 65536 bytes), so a large container need not be held whole. View.Payload stays empty.
ContainerResult ReadContainerHead(std::span<uint8_t> head, uint64_t size);

// The payload of the current image, kept inside the container bytes it was read with, so that a
// large image is held in memory once.
class ImagePayload {
  public:
    using value_type = uint8_t;
    using const_iterator = const uint8_t*;
    using iterator = const_iterator;

    ImagePayload() = default;
    // The bytes of `container` from `offset` on.
    ImagePayload(std::vector<uint8_t> container, size_t offset)
        : bytes_(std::move(container)), offset_(std::min(offset, bytes_.size())) {}

    const uint8_t* data() const { return bytes_.data() + offset_; }
    size_t size() const { return bytes_.size() - offset_; }
    bool empty() const { return size() == 0; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size(); }

    friend bool operator==(const ImagePayload& a, std::span<const uint8_t> b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const ImagePayload& a, const ImagePayload& b) {
        return a == std::span<const uint8_t>(b.data(), b.size());
    }
    friend bool operator==(const ImagePayload& a, const std::vector<uint8_t>& b) {
        return a == std::span<const uint8_t>(b);
    }

  private:
    std::vector<uint8_t> bytes_;
    size_t offset_ = 0;
};

// The current image of the main window.
struct CurrentImage {
    TFirmwareVersion ImageVersion;
    std::string ImageDate;        // empty when the container had no date block
    ImagePayload ImageData;       // the payload; its size is the image data size
    uint16_t StatedChecksum = 0;  // the checksum field as the container stated it
};

// Makes the container in `data` the current image. On success version, date and payload are all
// replaced. A rejected label still replaces ImageVersion.Family and empties its Suffix (the
// label parse assigns the family before it checks); any other rejection changes nothing.
// The checksum field of `data` is zeroed in every case past the length check.
bool ParseFirmwareImage(CurrentImage& current, std::span<uint8_t> data);
// The same for a container the caller gives up: on success its bytes become the current image's
// payload buffer, without a copy.
bool ParseFirmwareImage(CurrentImage& current, std::vector<uint8_t>&& data);

}  // namespace korvalin
