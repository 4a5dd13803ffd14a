// korvalin-image bind reads its files in pieces (its peak memory is measured by
// korvalin-bind-bench), so the marker search must find a marker split between two of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "image/own_program.h"
#include "tools/image_tool/program_marker.h"

namespace korvalin::test {
namespace {

TEST(ProgramMarker, IsFoundAcrossThePiecesOfTheSearch) {
    for (const size_t at : {kStreamChunkSize - kProgramMarkerText.size(), kStreamChunkSize - 7,
                            kStreamChunkSize - 1, kStreamChunkSize, 2 * kStreamChunkSize}) {
        std::vector<uint8_t> file(2 * kStreamChunkSize + 100, 0);
        std::copy(kProgramMarkerText.begin(), kProgramMarkerText.end(), file.data() + at);
        EXPECT_EQ(image_tool::HoldsProgramMarker(SpanSource(file)), std::optional<bool>(true))
            << "at " << at;
        file[at + 3] ^= 0x01u;
        EXPECT_EQ(image_tool::HoldsProgramMarker(SpanSource(file)), std::optional<bool>(false))
            << "at " << at;
    }
}

}  // namespace
}  // namespace korvalin::test
