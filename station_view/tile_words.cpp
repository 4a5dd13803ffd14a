// The words and colours of the tile states, from the operator texts.
#include "station_view/tile_words.h"

#include <array>
#include <utility>

#include "text/render.h"

namespace korvalin {
namespace {

// Turns a tile's state into the texts and the colour a view paints. The table holds one text and
// one colour per entry and is indexed by the phase's number, so its order must follow the enum,
// which the build checks. Describe puts the whole together: the state line and colour from the
// table, the detail from DetailOf, and the previous device's line from the same phase words.
struct PhaseLook {
    TilePhase Phase;
    TextId Word;
    TileColour Colour;
};

// In the order of TilePhase.
constexpr std::array kLooks = {
    PhaseLook{TilePhase::Empty, TextId::StationTileEmpty, TileColour::Neutral},
    PhaseLook{TilePhase::Attached, TextId::StationTileAttached, TileColour::Neutral},
    PhaseLook{TilePhase::Identifying, TextId::StationTileIdentifying, TileColour::Busy},
    PhaseLook{TilePhase::Ready, TextId::StationTileReady, TileColour::Neutral},
    PhaseLook{TilePhase::Writing, TextId::StationTileWriting, TileColour::Busy},
    PhaseLook{TilePhase::Written, TextId::StationTileWritten, TileColour::Green},
    PhaseLook{TilePhase::Failed, TextId::StationTileFailed, TileColour::Red},
    PhaseLook{TilePhase::Protected, TextId::StationTileProtected, TileColour::Red},
    PhaseLook{TilePhase::Reconnect, TextId::StationTileReconnect, TileColour::Amber},
    PhaseLook{TilePhase::Refused, TextId::StationTileRefused, TileColour::Amber},
    PhaseLook{TilePhase::Stopped, TextId::StationTileStopped, TileColour::Amber},
};

// Compares each entry's phase with its index: with Ready and Writing swapped it returns false at
// index 3 and the build stops.
constexpr bool InPhaseOrder() {
    for (size_t i = 0; i < kLooks.size(); ++i) {
        if (static_cast<size_t>(kLooks[i].Phase) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InPhaseOrder(), "one look per phase, in the order of TilePhase");

const PhaseLook& LookOf(TilePhase phase) {
    // The phase's number is the index; at() throws std::out_of_range for a number past the table's
    // end.
    return kLooks.at(static_cast<size_t>(phase));
}

// Sectors 3, 4 and 7 give "3, 4, 7"; no sectors give an empty text.
std::string SectorList(const std::vector<uint16_t>& sectors) {
    std::string list;
    for (const uint16_t sector : sectors) {
        list += (list.empty() ? "" : ", ") + std::to_string(sector);
    }
    return list;
}

// Protected, Reconnect and Stopped show their own text even when the tile holds a reason; only
// Failed and Refused show the reason itself.
std::string DetailOf(const TileState& tile) {
    switch (tile.Phase) {
        case TilePhase::Protected:
            return OperatorText(TextId::StationTileProtectedList,
                                {SectorList(tile.ProtectedSectors)});
        case TilePhase::Reconnect:
            return OperatorText(TextId::StationTileReconnectDetail);
        case TilePhase::Stopped:
            // Its flash holds part of the image: it needs a person.
            return OperatorText(TextId::StationTileStoppedDetail);
        case TilePhase::Failed:
        case TilePhase::Refused:
            return tile.Reason;
        default:
            return {};
    }
}

}  // namespace

std::string PhaseWord(TilePhase phase, int32_t percent) {
    const TextId word = LookOf(phase).Word;
    // Only the text for Writing is given the percentage; for the other phases the argument is
    // ignored.
    return phase == TilePhase::Writing ? OperatorText(word, {std::to_string(percent)})
                                       : OperatorText(word);
}

TileColour PhaseColour(TilePhase phase) {
    return LookOf(phase).Colour;
}

TileWords Describe(const TileState& tile) {
    TileWords words;
    words.State = PhaseWord(tile.Phase, tile.Percent);
    words.Colour = PhaseColour(tile.Phase);
    words.Detail = DetailOf(tile);
    // The start time outlives the job and is cleared by the next turn, so the bar stays as the
    // result until then.
    words.ShowsJob = tile.JobStartedAt.has_value();
    words.ShowsStop = IsBusy(tile.Phase);
    if (tile.Previous.has_value() && !tile.Previous->Serial.empty()) {
        // The percentage can be 0 here: EndOf records a device that left while busy as Failed, so
        // Writing does not occur.
        std::string ending = PhaseWord(tile.Previous->Phase, 0);
        const TilePhase phase = tile.Previous->Phase;
        // Only these phases add their reason to the line; a Protected or Reconnect ending is told
        // by its word alone.
        const bool hasReason = phase == TilePhase::Failed || phase == TilePhase::Refused ||
                               phase == TilePhase::Stopped;
        if (hasReason && !tile.Previous->Reason.empty()) {
            ending += " — " + tile.Previous->Reason;
        }
        words.Previous =
            OperatorText(TextId::StationTilePrevious, {tile.Previous->Serial, std::move(ending)});
    }
    return words;
}

}  // namespace korvalin
