// Header checks of the image container and its acceptance as the current image.
#include "image/container.h"

#include <algorithm>
#include <utility>

#include "image/checksum.h"
#include "image/little_endian.h"

namespace korvalin {

namespace {

// The bytes up to the first zero byte, or all of them.
std::string TextUpToZero(std::span<const uint8_t> bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    const auto length = static_cast<size_t>(end - bytes.begin());
    return std::string(reinterpret_cast<const char*>(bytes.data()), length);
}

ContainerResult Rejected(ContainerFault fault, const ContainerView& view) {
    return ContainerResult{fault, view};
}

}  // namespace

std::string_view DescribeFault(ContainerFault fault) {
    switch (fault) {
        case ContainerFault::None:
            return "the container is valid";
        case ContainerFault::TooShort:
            return "the data is shorter than the 8-byte fixed header";
        case ContainerFault::LengthMismatch:
            return "the length field differs from the size of the data";
        case ContainerFault::ChecksumMismatch:
            return "the stored checksum differs from the checksum of the covered bytes";
        case ContainerFault::HeaderPastEnd:
            return "the version or date text reaches past the end of the data";
        case ContainerFault::BadLabel:
            return "the version text is not a label of the form FAMILY-MAJOR.MINOR";
    }
    return "unknown fault";
}

ContainerResult ReadContainerHead(std::span<uint8_t> head, uint64_t size) {
    if (head.size() < std::min<uint64_t>(size, kMaxHeaderLength)) {
        return Rejected(ContainerFault::TooShort, {});  // a caller's slip: too little was read
    }
    ContainerView view;
    // Less than the fixed header is refused together with the length check, before anything is
    // read or changed (a 4- to 7-byte file could otherwise match its own length word).
    if (size < kFixedHeaderSize) {
        return Rejected(ContainerFault::TooShort, view);
    }
    const uint32_t lengthWord = ReadU32Le(head.data() + kLengthOffset);
    view.HasDate = (lengthWord & kHasDateFlag) != 0;
    view.TotalLength = lengthWord & ~kHasDateFlag;
    if (view.TotalLength != size) {
        return Rejected(ContainerFault::LengthMismatch, view);
    }

    // The field stays 0 whatever follows, as the callers' private copies expect.
    view.StoredChecksum = ReadU16Le(head.data() + kChecksumOffset);
    WriteU16Le(head.data() + kChecksumOffset, 0);
    view.ChecksumCovers = static_cast<uint16_t>(size & 0xFFFFu);
    view.ComputedChecksum = PacketChecksum(head.data(), view.ChecksumCovers);
    if (view.ComputedChecksum != view.StoredChecksum) {
        return Rejected(ContainerFault::ChecksumMismatch, view);
    }

    // Texts that reach past the end are refused here, before the label is parsed, so such data
    // leaves the current image exactly as it was.
    view.VersionLength = ReadU16Le(head.data() + kVersionLengthOffset);
    const size_t versionEnd = kFixedHeaderSize + view.VersionLength;
    if (versionEnd > size) {
        return Rejected(ContainerFault::HeaderPastEnd, view);
    }
    size_t headerEnd = versionEnd;
    if (view.HasDate) {
        if (versionEnd + kDateLengthSize > size) {
            return Rejected(ContainerFault::HeaderPastEnd, view);
        }
        view.DateLength = ReadU16Le(head.data() + versionEnd);
        headerEnd = versionEnd + kDateLengthSize + view.DateLength;
        if (headerEnd > size) {
            return Rejected(ContainerFault::HeaderPastEnd, view);
        }
        view.DateText = TextUpToZero(head.subspan(versionEnd + kDateLengthSize, view.DateLength));
    }
    view.VersionText = TextUpToZero(head.subspan(kFixedHeaderSize, view.VersionLength));
    view.HeaderLength = static_cast<uint32_t>(headerEnd);

    TFirmwareVersion probe;
    if (!ParseVersion(probe, view.VersionText)) {
        return Rejected(ContainerFault::BadLabel, view);
    }
    return ContainerResult{ContainerFault::None, view};
}

ContainerResult ReadContainer(std::span<uint8_t> data) {
    ContainerResult result = ReadContainerHead(
        data.first(static_cast<size_t>(std::min<uint64_t>(data.size(), kMaxHeaderLength))),
        data.size());
    if (result.Fault == ContainerFault::None || result.Fault == ContainerFault::BadLabel) {
        result.View.Payload = data.subspan(result.View.HeaderLength);
    }
    return result;
}

namespace {

// Makes what ReadContainer accepted the current image. A rejected label still replaces the family.
bool Accept(CurrentImage& current, const ContainerResult& read, ImagePayload&& payload) {
    if (read.Fault != ContainerFault::None && read.Fault != ContainerFault::BadLabel) {
        return false;
    }
    current.ImageVersion.Suffix.clear();
    if (!ParseVersion(current.ImageVersion, read.View.VersionText)) {
        return false;
    }
    current.ImageDate = read.View.DateText;
    current.ImageData = std::move(payload);
    current.StatedChecksum = read.View.StoredChecksum;
    return true;
}

}  // namespace

bool ParseFirmwareImage(CurrentImage& current, std::span<uint8_t> data) {
    const ContainerResult read = ReadContainer(data);
    // Copied before anything changes, so that running out of memory leaves the current image whole.
    ImagePayload payload;
    if (read.Fault == ContainerFault::None) {
        payload =
            ImagePayload(std::vector<uint8_t>(data.begin(), data.end()), read.View.HeaderLength);
    }
    return Accept(current, read, std::move(payload));
}

bool ParseFirmwareImage(CurrentImage& current, std::vector<uint8_t>&& data) {
    const ContainerResult read = ReadContainer(data);
    ImagePayload payload;
    if (read.Fault == ContainerFault::None) {
        payload = ImagePayload(std::move(data), read.View.HeaderLength);
    }
    return Accept(current, read, std::move(payload));
}

}  // namespace korvalin
