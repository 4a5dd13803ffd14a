// Searching a program for the marker, which this tool holds only complemented, so that the tool
// itself does not count as a program that carries images.
#include "tools/image_tool/program_marker.h"

#include <algorithm>
#include <functional>
#include <string>

#include "image/own_program.h"

namespace korvalin::image_tool {

namespace {

constexpr auto kComplement = ProgramMarkerComplement();

std::string Marker() {
    std::string marker;
    for (const char flipped : kComplement.Bytes) {
        marker += static_cast<char>(~flipped);
    }
    return marker;
}

}  // namespace

bool HoldsProgramMarker(std::span<const uint8_t> file) {
    const std::string marker = Marker();
    const auto* first = reinterpret_cast<const char*>(file.data());
    const auto* last = first + file.size();
    const std::boyer_moore_horspool_searcher searcher(marker.begin(), marker.end());
    return std::search(first, last, searcher) != last;
}

}  // namespace korvalin::image_tool
