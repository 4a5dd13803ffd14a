// The tile grid's choice, and the tile size that shows every tile.
#include "station_view/tile_layout.h"

#include <algorithm>
#include <cmath>

namespace korvalin {
namespace {

constexpr double kTieTolerance = 1e-9;

// The area and tile size as cells: every tile owns one gap beside it and one below, and the
// area one more of each, so that n tiles with their n - 1 gaps fit when n cells do.
GridArea CellsOf(const TileSpace& area, TileDimensions tile) {
    return GridArea{area.Width + area.Gap, area.Height + area.Gap, tile.Width + area.Gap,
                    tile.Height + area.Gap};
}

}  // namespace

bool Fits(const TileGrid& grid, const GridArea& area) {
    return grid.Rows > 0 && grid.Columns > 0 && area.Width / grid.Columns >= area.MinTileWidth &&
           area.Height / grid.Rows >= area.MinTileHeight;
}

TileGrid LayTiles(int count, const GridArea& area) {
    if (count <= 0) {
        return {};
    }
    TileGrid best;
    double bestScale = -1;
    int bestEmpty = 0;
    for (int columns = 1; columns <= count; ++columns) {
        const int rows = (count + columns - 1) / columns;
        const double scale =
            std::min(static_cast<double>(area.Width) / columns / std::max(area.MinTileWidth, 1),
                     static_cast<double>(area.Height) / rows / std::max(area.MinTileHeight, 1));
        const int empty = rows * columns - count;
        // On a tie (up to rounding): fewer empty cells, then more columns (a wide window).
        const bool tie = std::abs(scale - bestScale) < kTieTolerance;
        if ((!tie && scale > bestScale) || (tie && empty <= bestEmpty)) {
            best = TileGrid{rows, columns};
            bestScale = scale;
            bestEmpty = empty;
        }
    }
    if (!Fits(best, area)) {
        // Too many to fit: as many minimum-width columns as the width holds; the rows scroll.
        const int columns = std::clamp(area.Width / std::max(area.MinTileWidth, 1), 1, count);
        best = TileGrid{(count + columns - 1) / columns, columns};
    }
    return best;
}

TileDimensions DimensionsOf(TileSize size) {
    return size == TileSize::Small ? kSmallTile : kNormalTile;
}

TilePlan PlanTiles(int count, const TileSpace& area) {
    if (count <= 0) {
        return {};
    }
    for (const TileSize size : {TileSize::Normal, TileSize::Small}) {
        const GridArea cells = CellsOf(area, DimensionsOf(size));
        const TileGrid grid = LayTiles(count, cells);
        if (Fits(grid, cells)) {
            return TilePlan{size, grid, false};
        }
    }
    // LayTiles keeps as many small columns as the width holds; what is left below scrolls.
    const GridArea cells = CellsOf(area, kSmallTile);
    const TileGrid grid = LayTiles(count, cells);
    return TilePlan{TileSize::Small, grid, grid.Rows * cells.MinTileHeight > cells.Height};
}

}  // namespace korvalin
