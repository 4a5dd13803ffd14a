// Why the sector map of a device is the one it is.
#include "flash/map_choice_note.h"

#include "flash/job_text.h"

namespace korvalin {

MapChoiceNote ExplainSectorMap(const TFirmwareVersion& loaderVersion) {
    const MapChoice choice = ChooseSectorMap(loaderVersion);
    const std::string map = "Карта секторов " + std::string(choice.Map->Name) + ": ";
    const std::string suffix = "по суффиксу загрузчика \"" + loaderVersion.Suffix + "\"";
    if (KnownPartId(loaderVersion.PartId)) {
        return {choice, MapReason::PartId,
                map + FormatText("по коду процессора 0x%08X", loaderVersion.PartId)};
    }
    if (loaderVersion.PartId == 0) {
        return {choice, MapReason::SuffixNoPart, map + suffix + ", код процессора не получен"};
    }
    return {choice, MapReason::SuffixUnknown,
            map + suffix + FormatText(", код процессора 0x%08X неизвестен", loaderVersion.PartId)};
}

}  // namespace korvalin
