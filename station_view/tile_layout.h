// How many rows and columns of tiles: the grid that gives the tiles the most room in the area.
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

}  // namespace korvalin
