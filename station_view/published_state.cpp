// The station's published state from its board.
#include "station_view/published_state.h"

#include <array>

namespace korvalin {
namespace {

// In the order of TilePhase.
constexpr std::array<std::string_view, 11> kPhaseKeys = {
    "empty",  "attached",  "identifying", "ready",   "writing", "written",
    "failed", "protected", "reconnect",   "refused", "stopped",
};
// Both lookups below use a key's position as the phase's number, so a phase added before Stopped
// breaks the build until it has a key. The order of the keys is not checked here and must be kept
// by hand.
static_assert(kPhaseKeys.size() == static_cast<size_t>(TilePhase::Stopped) + 1,
              "one key per phase");

}  // namespace

// A value past the last key throws std::out_of_range.
std::string_view PhaseKey(TilePhase phase) {
    return kPhaseKeys.at(static_cast<size_t>(phase));
}

// The match is exact and case-sensitive; an unknown key gives nullopt, which stays distinct from
// the phase whose key is "empty".
std::optional<TilePhase> PhaseOfKey(std::string_view key) {
    for (size_t i = 0; i < kPhaseKeys.size(); ++i) {
        if (kPhaseKeys[i] == key) {
            return static_cast<TilePhase>(i);
        }
    }
    return std::nullopt;
}

StationState StateOfBoard(const StationBoard& board, const StationHeader& header) {
    StationState state;
    state.ImageLabel = header.ImageLabel;
    state.ImageDigest = header.ImageDigest;
    state.Armed = header.Armed;
    state.Operator = header.Operator;
    state.Lot = header.Lot;
    for (const TileState& tile : board.Tiles()) {
        state.Slots.push_back({tile.Label, tile.Slot, std::string(PhaseKey(tile.Phase)),
                               tile.Percent, tile.Serial, tile.Reason});
    }
    return state;
}

}  // namespace korvalin
