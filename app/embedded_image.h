// The image container compiled into the executable (resource "FRMV" of type "RC_DATA"), if any.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace korvalin {

// A private copy of the embedded container's bytes; nothing when the build carries none, or
// when it cannot be read whole.
std::optional<std::vector<uint8_t>> ReadEmbeddedImage();

}  // namespace korvalin
