// The tile grid's choice.
#include "station_view/tile_layout.h"

#include <algorithm>
#include <cmath>

namespace korvalin {
namespace {

constexpr double kTieTolerance = 1e-9;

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

}  // namespace korvalin
