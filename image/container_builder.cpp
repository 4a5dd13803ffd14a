// Writing image containers: header fields, texts, payload and checksum.
#include "image/container_builder.h"

#include <algorithm>

#include "image/checksum.h"
#include "image/container.h"
#include "image/little_endian.h"

namespace korvalin {

namespace {

// Refuses oversized parts before the buffer is allocated, then fills one buffer of the exact final
// length from front to back: fixed header, label, optional date block, payload. Each text copy
// returns the position after its last byte, and the next part starts there, so the copies must
// keep the order in which the header length was added up. The checksum is computed last, from
// bytes already in place.
uint8_t* CopyText(uint8_t* at, std::string_view text) {
    return std::copy(text.begin(), text.end(), at);
}

}  // namespace

uint64_t ContainerHeaderLength(size_t labelLength, std::optional<size_t> dateLength) {
    // A present date costs its length field even when it is empty: a 5-byte label takes 8 + 5 = 13
    // bytes without a date and 15 with an empty one.
    uint64_t length = kFixedHeaderSize + uint64_t{labelLength};
    if (dateLength) {
        length += kDateLengthSize + uint64_t{*dateLength};
    }
    return length;
}

BuildResult BuildContainer(std::string_view label, std::optional<std::string_view> date,
                           std::span<const uint8_t> payload) {
    if (label.size() > kMaxTextLength) {
        return {BuildFault::LabelTooLong, {}};
    }
    if (date && date->size() > kMaxTextLength) {
        return {BuildFault::DateTooLong, {}};
    }
    const std::optional<size_t> dateLength =
        date ? std::optional<size_t>(date->size()) : std::nullopt;
    const uint64_t total = ContainerHeaderLength(label.size(), dateLength) + payload.size();
    if (total > kMaxContainerLength) {
        return {BuildFault::TooLarge, {}};
    }

    BuildResult result;
    result.Bytes.resize(static_cast<size_t>(total));
    uint8_t* const base = result.Bytes.data();
    const uint32_t flag = date ? kHasDateFlag : 0u;
    // The flag shares this word with the length, so a reader must mask it off before comparing the
    // length with a size.
    WriteU32Le(base + kLengthOffset, static_cast<uint32_t>(total) | flag);
    WriteU16Le(base + kVersionLengthOffset, static_cast<uint16_t>(label.size()));
    uint8_t* at = CopyText(base + kFixedHeaderSize, label);
    if (date) {
        WriteU16Le(at, static_cast<uint16_t>(date->size()));
        at = CopyText(at + kDateLengthSize, *date);
    }
    std::copy(payload.begin(), payload.end(), at);
    SealContainer(result.Bytes);
    return result;
}

void SealContainer(std::span<uint8_t> container) {
    if (container.size() < kFixedHeaderSize) {
        return;
    }
    // Zeroed first so that a checksum stored earlier cannot enter the new sum.
    WriteU16Le(container.data() + kChecksumOffset, 0);
    // The count passed on is the size modulo 65536: 70000 bytes give 4464.
    const auto covered = static_cast<uint16_t>(container.size() & 0xFFFFu);
    WriteU16Le(container.data() + kChecksumOffset, PacketChecksum(container.data(), covered));
}

std::string_view DescribeBuildFault(BuildFault fault) {
    switch (fault) {
        case BuildFault::None:
            return "the container was built";
        case BuildFault::LabelTooLong:
            return "the label is longer than 65535 bytes";
        case BuildFault::DateTooLong:
            return "the date text is longer than 65535 bytes";
        case BuildFault::TooLarge:
            return "the container would be longer than 2147483647 bytes";
    }
    return "unknown fault";
}

}  // namespace korvalin
