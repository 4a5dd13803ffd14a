// Exit codes of korvalin-image.
#pragma once

namespace korvalin::image_tool {

constexpr int kExitOk = 0;       // info: a valid image; pack: written
constexpr int kExitRefused = 1;  // info: not a valid image; pack: label, date or size refused
constexpr int kExitUsage = 2;    // bad arguments, or a file that cannot be read or written

}  // namespace korvalin::image_tool
