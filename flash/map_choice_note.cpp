// Why the sector map of a device is the one it is.
#include "flash/map_choice_note.h"

#include "flash/job_text.h"
#include "text/render.h"

namespace korvalin {

// Makes the choice first, then finds its reason by testing the part id in the order the choice
// itself follows: a known id, no id, an unknown id.
MapChoiceNote ExplainSectorMap(const TFirmwareVersion& loaderVersion) {
    const MapChoice choice = ChooseSectorMap(loaderVersion);
    const std::string map(choice.Map->Name);
    const std::string partId = FormatText("0x%08X", loaderVersion.PartId);
    // KnownPartId uses the same lookup as ChooseProfile, so the reason cannot disagree with the
    // map.
    if (KnownPartId(loaderVersion.PartId)) {
        return {choice, MapReason::PartId, OperatorText(TextId::MapByPartId, {map, partId})};
    }
    if (loaderVersion.PartId == 0) {
        return {choice, MapReason::SuffixNoPart,
                OperatorText(TextId::MapBySuffixNoPart, {map, loaderVersion.Suffix})};
    }
    return {choice, MapReason::SuffixUnknown,
            OperatorText(TextId::MapBySuffixUnknownPart, {map, loaderVersion.Suffix, partId})};
}

}  // namespace korvalin
