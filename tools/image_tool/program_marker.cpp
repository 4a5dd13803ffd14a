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

std::optional<bool> HoldsProgramMarker(const ByteSource& file) {
    const std::string marker = Marker();
    const std::boyer_moore_horspool_searcher searcher(marker.begin(), marker.end());
    // Each piece is searched after the end of the one before it, so that a marker split between
    // two pieces is found.
    std::string window;
    bool found = false;
    const bool read = ForEachChunk(file, 0, file.Size(), [&](uint64_t, std::span<uint8_t> chunk) {
        window.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        found = std::search(window.begin(), window.end(), searcher) != window.end();
        window.erase(0, window.size() - std::min(window.size(), marker.size() - 1));
        return !found;
    });
    if (found) {
        return true;
    }
    return read ? std::optional<bool>(false) : std::nullopt;
}

bool HoldsProgramMarker(std::span<const uint8_t> file) {
    // Bytes in memory are always there to read.
    return HoldsProgramMarker(SpanSource(file)).value();
}

}  // namespace korvalin::image_tool
