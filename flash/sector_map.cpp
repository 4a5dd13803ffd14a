// The four flash sector maps laid out from the map table, the choice of map, the writable
// range and the command rule.
#include "flash/sector_map.h"

#include <algorithm>
#include <array>

namespace korvalin {
namespace {

// A map's row of kMapProfiles.
constexpr const MapProfile& MapNamed(std::string_view mapName) {
    // A plain loop that works both in constant evaluation, where MapOf builds the maps, and at run
    // time, where ChoiceFor asks for the first written sector.
    for (const MapProfile& map : kMapProfiles) {
        if (map.Name == mapName) {
            return map;
        }
    }
    // A compile-time error where called constexpr; never reached otherwise, since every map
    // name the code holds comes from the table (PartsFitTheirMaps).
    throw "no such map";
}

// Every part names a map of the table, and its commands' reply time-outs are its map's.
constexpr bool PartsFitTheirMaps() {
    return std::all_of(kDeviceProfiles.begin(), kDeviceProfiles.end(), [](const auto& part) {
        const auto map = std::find_if(kMapProfiles.begin(), kMapProfiles.end(),
                                      [&part](const auto& m) { return m.Name == part.MapName; });
        // The end check must come first, since map is dereferenced after it. Time-outs are kept
        // per map but commands per part, so a part whose commands need other waits than its map
        // gives stops the build.
        return map != kMapProfiles.end() &&
               map->EraseTimeoutMs == ReplyTimeoutMs(part.Commands.Erase) &&
               map->WriteTimeoutMs == ReplyTimeoutMs(part.Commands.Write);
    });
}
static_assert(PartsFitTheirMaps());

// Gives LayOut its array size, which has to be a compile-time constant: 8 + 14 + 5 = 27 for
// SectorMap27.
constexpr size_t SectorCount(std::string_view mapName) {
    size_t count = 0;
    for (const SectorRun& run : MapNamed(mapName).Sectors) {
        count += run.Count;
    }
    return count;
}

// The runs one sector after the other from address 0.
template <size_t N>
constexpr std::array<SectorEntry, N> LayOut(std::string_view mapName) {
    std::array<SectorEntry, N> sectors{};
    size_t index = 0;
    uint32_t offset = 0;
    for (const SectorRun& run : MapNamed(mapName).Sectors) {
        for (uint32_t i = 0; i < run.Count; ++i) {
            // offset is the end of all sectors laid out so far. In SectorMap30 sector 15 starts at
            // 0xF000, sector 16 at 0x10000 and, the length now being 32 KB, sector 17 at 0x18000.
            sectors[index++] = {offset, run.Length};
            offset += run.Length;
        }
    }
    return sectors;
}

// Both names on a line must be the same. Too small a count would write past the array, which
// constant evaluation rejects; too large a one would leave zeroed sectors at the end.
constexpr auto kSectors27 = LayOut<SectorCount("SectorMap27")>("SectorMap27");
constexpr auto kSectors28 = LayOut<SectorCount("SectorMap28")>("SectorMap28");
constexpr auto kSectors30 = LayOut<SectorCount("SectorMap30")>("SectorMap30");
constexpr auto kSectors22 = LayOut<SectorCount("SectorMap22")>("SectorMap22");

// The sectors lie without gaps from address 0, so the end of the last one is also the size of the
// map. The span must not be empty.
constexpr uint32_t EndOf(std::span<const SectorEntry> sectors) {
    return sectors.back().Offset + sectors.back().Length;
}

// Checks the tables against the expected ends, here 32 KB + 448 KB + 20 KB = 500 KB = 0x7D000, so
// a wrong count or length does not compile.
static_assert(EndOf(kSectors27) == 0x7D000);
static_assert(EndOf(kSectors28) == 0x7E000);
static_assert(EndOf(kSectors30) == kFlashSize);
static_assert(EndOf(kSectors22) == 0x40000);

constexpr SectorMap MapOf(std::string_view name, std::span<const SectorEntry> sectors) {
    const MapProfile& map = MapNamed(name);
    return {name, sectors, map.ErasedByte, map.EraseTimeoutMs, map.WriteTimeoutMs};
}

}  // namespace

constexpr SectorMap SectorMap27 = MapOf("SectorMap27", kSectors27);
constexpr SectorMap SectorMap28 = MapOf("SectorMap28", kSectors28);
constexpr SectorMap SectorMap30 = MapOf("SectorMap30", kSectors30);
constexpr SectorMap SectorMap22 = MapOf("SectorMap22", kSectors22);

namespace {

// ChoiceFor searches this list by name, so its order is free, but a map added to kMapProfiles has
// to be listed here as well to be found.
constexpr std::array<const SectorMap*, 4> kMaps{&SectorMap27, &SectorMap28, &SectorMap30,
                                                &SectorMap22};

// ZELT loaders from 1.05 (Number = major * 100 + minor) on take the extended commands too.
constexpr std::string_view kExCommandFamily = "ZELT";
constexpr uint16_t kExCommandMinNumber = 105;

MapChoice ChoiceFor(const DeviceProfile& profile) {
    for (const SectorMap* map : kMaps) {
        if (map->Name == profile.MapName) {
            // Sector numbers are indexes and the last one is included: SectorMap30 gives 10 to 29,
            // SectorMap27 gives 4 to 26.
            return {map, MapNamed(map->Name).FirstWrittenSector,
                    static_cast<int32_t>(map->Sectors.size()) - 1};
        }
    }
    // No row of kDeviceProfiles ends here, as each map they name is in kMaps. The two address
    // functions below answer 0 for such a choice.
    return {nullptr, 0, 0};
}

}  // namespace

const DeviceProfile* FindProfileByPartId(uint32_t partId) {
    // The suffix-chosen rows carry PartId 0, so without this check a loader that reports no id
    // would match the LPC214x row.
    if (partId == 0) {
        return nullptr;
    }
    const auto* row = std::find_if(kDeviceProfiles.begin(), kDeviceProfiles.end(),
                                   [partId](const DeviceProfile& p) { return p.PartId == partId; });
    return row == kDeviceProfiles.end() ? nullptr : &*row;
}

const DeviceProfile& ProfileBySuffix(std::string_view suffix) {
    const DeviceProfile* fallback = nullptr;
    for (const DeviceProfile& row : kDeviceProfiles) {
        if (row.PartId != 0) {
            continue;
        }
        if (row.LoaderSuffixes.empty()) {
            // Remembered rather than returned, so that a row listing the suffix wins wherever it
            // stands in the table. TR gives LPC214x; a suffix that no row lists gives LPC23xx.
            fallback = &row;
        } else if (std::find(row.LoaderSuffixes.begin(), row.LoaderSuffixes.end(), suffix) !=
                   row.LoaderSuffixes.end()) {
            return row;
        }
    }
    // Relies on the table keeping one row with neither part id nor suffixes; without it fallback
    // would be null here.
    return *fallback;
}

const DeviceProfile& ChooseProfile(uint32_t partId, std::string_view suffix) {
    const DeviceProfile* byPart = FindProfileByPartId(partId);
    // A known id outranks the suffix: 0x26013F37 with suffix TR is still an LPC1768.
    return byPart != nullptr ? *byPart : ProfileBySuffix(suffix);
}

MapChoice ChooseSectorMap(const TFirmwareVersion& loaderVersion) {
    return ChoiceFor(ChooseProfile(loaderVersion.PartId, loaderVersion.Suffix));
}

bool KnownPartId(uint32_t partId) {
    return FindProfileByPartId(partId) != nullptr;
}

uint32_t FirstWritableAddress(const MapChoice& choice) {
    if (choice.Map == nullptr) {
        return 0;
    }
    return choice.Map->Sectors[static_cast<size_t>(choice.FirstSector)].Offset;
}

uint32_t EndWritableAddress(const MapChoice& choice) {
    if (choice.Map == nullptr) {
        return 0;
    }
    // The result is one past the last writable byte. In SectorMap22 sector 21 starts at 0x38000
    // and is 0x8000 long, which gives 0x40000.
    const SectorEntry& last = choice.Map->Sectors[static_cast<size_t>(choice.LastSector)];
    return last.Offset + last.Length;
}

bool UseExCommands(uint32_t loaderPartId, uint16_t loaderNumber, std::string_view imageFamily) {
    const DeviceProfile* profile = FindProfileByPartId(loaderPartId);
    const bool exPart = profile != nullptr && profile->Commands == kExCommands;
    // Either rule is enough. A 512 KB LPC17xx part takes the extended commands whatever the loader
    // number and image family; any other loader needs a ZELT image and at least 105, so 104 stays
    // with the plain ones.
    return exPart || (imageFamily == kExCommandFamily && loaderNumber >= kExCommandMinNumber);
}

}  // namespace korvalin
