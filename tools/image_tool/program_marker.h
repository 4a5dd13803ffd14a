// Telling our programs from other files: every program that looks for a bound image holds a
// marker text (image/own_program.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "files/byte_stream.h"

namespace korvalin::image_tool {

bool HoldsProgramMarker(std::span<const uint8_t> file);
// The same search through a file read piece by piece; nothing when it could not be read.
std::optional<bool> HoldsProgramMarker(const ByteSource& file);

}  // namespace korvalin::image_tool
