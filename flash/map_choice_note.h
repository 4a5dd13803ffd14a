// Why the sector map of a device is the one it is: by the boot loader's part code, or by its
// suffix because no known part code came. For the log, the trace and the front ends.
#pragma once

#include <cstdint>
#include <string>

#include "flash/sector_map.h"
#include "image/version.h"

namespace korvalin {

enum class MapReason {
    PartId,         // the part code is in the table
    SuffixNoPart,   // no part code came (0): chosen by the loader's suffix
    SuffixUnknown,  // a part code came that the table does not know: chosen by the suffix
};

struct MapChoiceNote {
    MapChoice Choice;
    MapReason Reason;
    std::string Text;  // "Карта секторов SectorMap30: по коду процессора 0x26013F37", in the
                       // operator's language
};

// The choice ChooseSectorMap makes, with its reason.
MapChoiceNote ExplainSectorMap(const TFirmwareVersion& loaderVersion);

}  // namespace korvalin
