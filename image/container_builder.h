// Building image containers from a label, an optional date and a payload.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace korvalin {

enum class BuildFault {
    None,
    LabelTooLong,  // more than 65535 bytes
    DateTooLong,   // more than 65535 bytes
    TooLarge,      // the container would exceed 2^31 - 1 bytes
};

struct BuildResult {
    BuildFault Fault = BuildFault::None;
    std::vector<uint8_t> Bytes;  // the container; empty on a fault
};

// Header length of a container with these texts: 8 + label, plus 2 + date when there is one.
uint64_t ContainerHeaderLength(size_t labelLength, std::optional<size_t> dateLength);

// Builds a container with the checksum filled in. The label is stored as given, unchecked, so
// that callers can also build containers the loader must refuse; a present but empty date gives
// a date block of length 0.
BuildResult BuildContainer(std::string_view label, std::optional<std::string_view> date,
                           std::span<const uint8_t> payload);

// Recomputes and stores the checksum of a container whose other fields are already in place.
void SealContainer(std::span<uint8_t> container);

// One English sentence (no final full stop) for a build fault.
std::string_view DescribeBuildFault(BuildFault fault);

}  // namespace korvalin
