// The image container bound into the program's own file (korvalin-image bind, or the build's
// KORVALIN_EMBEDDED_IMAGE), the window's embedded image, if any.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvalin {

// A private copy of the bound container's bytes; nothing when the program carries none, or when
// it cannot be read whole or fails its SHA-256: then `problem` (when given) says why, in the
// operator's words, one line on the standard error says so too, and the window works from files.
std::optional<std::vector<uint8_t>> ReadEmbeddedImage(std::string* problem = nullptr);

}  // namespace korvalin
