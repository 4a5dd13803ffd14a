// The station window's composed lines: nothing counted yet reads as dashes, never as zeros, and a
// slot without a device has no device line.
#include <gtest/gtest.h>

#include "station_view/station_lines.h"
#include "text/render.h"

namespace korvalin::test {
namespace {

TEST(StationLines, NothingCountedYetShowsDashes) {
    const ScopedOperatorLanguage russian(Language::Russian);
    EXPECT_EQ(CountersLine(StationCounters{}, StationTime{0}),
              OperatorText(TextId::StationCounters, {"0", "0", "0", "—", "—", "—"}));
}

TEST(StationLines, DeviceLineOnlyWithADeviceAndDashesForWhatIsNotKnown) {
    const ScopedOperatorLanguage russian(Language::Russian);
    TileState tile;
    EXPECT_EQ(TileInfoLine(tile), "");
    tile.Serial = "00123";
    tile.Firmware = "TAVI-2.18";
    EXPECT_EQ(TileInfoLine(tile),
              OperatorText(TextId::StationTileInfo, {"00123", "TAVI-2.18", "—", "—"}));
}

}  // namespace
}  // namespace korvalin::test
