// The composed lines of the station window.
#include "station_view/station_lines.h"

#include <array>
#include <cstdio>
#include <optional>

#include "text/render.h"

namespace korvalin {
namespace {

// Tile state and counters become argument lists for the catalogue's texts. The small helpers first
// turn each missing text or figure into a dash and each measured number into one decimal, so that
// OperatorText receives only finished strings.
constexpr const char* kNothing = "—";  // where there is nothing to show or count yet

std::string OrDash(const std::string& text) {
    return text.empty() ? kNothing : text;
}

std::string OneDecimal(double value) {
    // A longer number is cut to 31 characters, still ending in a null.
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f", value);
    return text.data();
}

std::string OneDecimalOrDash(std::optional<double> value) {
    // Only an unset value gives the dash; a counted zero shows as "0.0".
    return value.has_value() ? OneDecimal(*value) : kNothing;
}

std::string PercentOrDash(std::optional<double> value) {
    // The value is already in percent: 97.25 or 100 is not scaled here.
    return value.has_value() ? OneDecimal(*value) + " %" : kNothing;
}

}  // namespace

std::string TileInfoLine(const TileState& tile) {
    // The serial alone decides whether there is a line; the other three may each be missing and
    // show a dash.
    if (tile.Serial.empty()) {
        return {};
    }
    return OperatorText(TextId::StationTileInfo, {tile.Serial, OrDash(tile.Firmware),
                                                  OrDash(tile.Loader), OrDash(tile.SectorMap)});
}

std::string TileTimeLine(const TileState& tile, StationTime now) {
    return OperatorText(TextId::StationTileTime,
                        {OrDash(tile.ImageLabel), OneDecimal(ElapsedSeconds(tile, now))});
}

std::string CountersLine(const StationCounters& counters, StationTime now) {
    const CounterFigures figures = Figures(counters, now);
    return OperatorText(TextId::StationCounters,
                        {std::to_string(counters.Written), std::to_string(counters.Failed),
                         std::to_string(Jobs(counters)), PercentOrDash(figures.FirstPassYield),
                         PercentOrDash(figures.Yield), OneDecimalOrDash(figures.DevicesPerHour)});
}

}  // namespace korvalin
