// Telling our programs from other files: every program that looks for a bound image holds a
// marker text (image/own_program.h).
#pragma once

#include <cstdint>
#include <span>

namespace korvalin::image_tool {

bool HoldsProgramMarker(std::span<const uint8_t> file);

}  // namespace korvalin::image_tool
