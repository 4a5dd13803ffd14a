// The tile grid: every count up to 16 fits the window without scrolling, with no row to spare;
// more shrink to small tiles, and only when even those do not fit do the rows scroll.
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

// The tile area of a 1280×800 window below its header, and the gap between tiles.
constexpr TileSpace kWindowTiles{1258, 639, 6};

TEST(TilePlan, NormalTilesWhileTheyFitThenSmallOnesThenRowsThatScroll) {
    struct Case {
        int Count;
        TileSpace Space;
        TilePlan Plan;
    };
    const Case cases[] = {
        {0, kWindowTiles, {TileSize::Normal, {0, 0}, false}},
        {4, kWindowTiles, {TileSize::Normal, {2, 2}, false}},
        {16, kWindowTiles, {TileSize::Normal, {4, 4}, false}},
        {17, kWindowTiles, {TileSize::Small, {4, 5}, false}},
        {24, kWindowTiles, {TileSize::Small, {5, 5}, false}},
        {40, kWindowTiles, {TileSize::Small, {6, 7}, false}},
        {42, kWindowTiles, {TileSize::Small, {6, 7}, false}},
        // Beyond: as many small columns as the width holds.
        {43, kWindowTiles, {TileSize::Small, {7, 7}, true}},
        {100, kWindowTiles, {TileSize::Small, {15, 7}, true}},
        // A window made smaller: sixteen no longer fit at the normal size.
        {16, TileSpace{1000, 500, 6}, {TileSize::Small, {4, 4}, false}},
        {16, TileSpace{700, 300, 6}, {TileSize::Small, {4, 4}, true}},
        // A larger one: 24 at the normal size.
        {24, TileSpace{1900, 920, 6}, {TileSize::Normal, {5, 5}, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.Count << " tiles in " << c.Space.Width << "x" << c.Space.Height);
        const TilePlan plan = PlanTiles(c.Count, c.Space);
        EXPECT_EQ(plan.Size, c.Plan.Size);
        EXPECT_EQ(plan.Grid, c.Plan.Grid);
        EXPECT_EQ(plan.Scrolls, c.Plan.Scrolls);
    }
}

// Whatever the count, the tiles of the plan are at least their size, and its columns fit the width.
TEST(TilePlan, EveryTileKeepsItsSizeAndTheColumnsFitTheWidth) {
    for (int count = 1; count <= 60; ++count) {
        SCOPED_TRACE(count);
        const TilePlan plan = PlanTiles(count, kWindowTiles);
        const TileDimensions tile = DimensionsOf(plan.Size);
        const int gap = kWindowTiles.Gap;
        EXPECT_GE(plan.Grid.Rows * plan.Grid.Columns, count);
        EXPECT_LT((plan.Grid.Rows - 1) * plan.Grid.Columns, count);  // no empty row
        EXPECT_LE(plan.Grid.Columns * (tile.Width + gap) - gap, kWindowTiles.Width);
        const int height = plan.Grid.Rows * (tile.Height + gap) - gap;
        EXPECT_EQ(plan.Scrolls, height > kWindowTiles.Height);
        EXPECT_EQ(plan.Size, count <= 16 ? TileSize::Normal : TileSize::Small);
        EXPECT_EQ(plan.Scrolls, count > 42);
    }
}

}  // namespace
}  // namespace korvalin
