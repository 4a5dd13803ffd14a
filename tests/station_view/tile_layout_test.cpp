// The tile grid: every count up to 16 fits the window without scrolling, with no row to spare.
#include <gtest/gtest.h>

#include "station_view/tile_layout.h"

namespace korvalin {
namespace {

TEST(TileLayout, UpToSixteenTilesFitTheWindowWithNoSpareRowOrColumn) {
    const GridArea area;
    for (int count = 1; count <= 16; ++count) {
        SCOPED_TRACE(count);
        const TileGrid grid = LayTiles(count, area);
        EXPECT_GE(grid.Rows * grid.Columns, count);
        EXPECT_LT((grid.Rows - 1) * grid.Columns, count);  // no empty row
        EXPECT_LT(grid.Rows * (grid.Columns - 1), count);  // no empty column
        EXPECT_TRUE(Fits(grid, area));
    }
}

TEST(TileLayout, ChoosesTheGridThatGivesTheTilesMostRoom) {
    struct Case {
        int Count;
        TileGrid Grid;
    };
    const Case cases[] = {
        {0, {0, 0}}, {1, {1, 1}}, {2, {1, 2}},  {4, {2, 2}},  {6, {2, 3}},
        {8, {3, 3}}, {9, {3, 3}}, {12, {3, 4}}, {16, {4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Count);
        EXPECT_EQ(LayTiles(c.Count), c.Grid);
    }
}

// More than fit: the columns keep the minimum width and the rows scroll.
TEST(TileLayout, TooManyTilesKeepTheMinimumWidthInRowsThatScroll) {
    EXPECT_EQ(LayTiles(17), (TileGrid{5, 4}));
    EXPECT_EQ(LayTiles(40), (TileGrid{10, 4}));
    EXPECT_FALSE(Fits(LayTiles(40), GridArea{}));
    EXPECT_EQ(LayTiles(3, GridArea{200, 100, 300, 150}), (TileGrid{3, 1}));
    EXPECT_FALSE(Fits(TileGrid{}, GridArea{}));
}

}  // namespace
}  // namespace korvalin
