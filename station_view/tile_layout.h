// How the tiles lie in the window: the grid that gives them the most room, and the tile size,
// normal or small, that lets them all be seen; only when even small tiles do not fit do rows
// scroll.
#pragma once

namespace korvalin {

struct TileGrid {
    int Rows = 0;
    int Columns = 0;
    friend bool operator==(const TileGrid&, const TileGrid&) = default;
};

struct GridArea {
    int Width = 1280;  // the tile area of the window, in pixels
    int Height = 640;  // the window's 800 less its header and counters
    int MinTileWidth = 300;
    int MinTileHeight = 150;
};

// The grid for count tiles whose smallest tile keeps the best ratio to the minimum tile size,
// fewer empty cells on a tie; {0, 0} for none. Up to 16 tiles fit the default area; more get as
// many columns of the minimum width as the area holds, and their rows scroll.
TileGrid LayTiles(int count, const GridArea& area = {});

// Whether every tile of the grid is at least the minimum size.
bool Fits(const TileGrid& grid, const GridArea& area);

// A tile's smallest size. Normal tiles have room for every line in fonts read from two metres;
// 16 of them fit 1280×800. Small ones, for benches with more slots, keep the slot's name and
// state clearly the largest text in smaller fonts: seven columns of them fit 1280 pixels and six
// rows the window's 800 with a header line to spare, so a bench of 40 slots is seen whole.
enum class TileSize { Normal, Small };
struct TileDimensions {
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TileDimensions&, const TileDimensions&) = default;
};
inline constexpr TileDimensions kNormalTile{300, 150};
inline constexpr TileDimensions kSmallTile{170, 90};
TileDimensions DimensionsOf(TileSize size);

// The space the tiles share: the visible part of the tile area, and the gap between two tiles.
struct TileSpace {
    int Width = 0;
    int Height = 0;
    int Gap = 0;
};

struct TilePlan {
    TileSize Size = TileSize::Normal;
    TileGrid Grid;
    bool Scrolls = false;  // rows go below the area's bottom
    friend bool operator==(const TilePlan&, const TilePlan&) = default;
};

// Normal tiles when they all fit the area, else small ones; when even those do not fit, small
// tiles in as many columns as the width holds, and the rows scroll.
TilePlan PlanTiles(int count, const TileSpace& area);

}  // namespace korvalin
