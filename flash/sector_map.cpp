// The four flash sector maps laid out from the device profiles, the choice of map, the writable
// range and the command rule.
#include "flash/sector_map.h"

#include <algorithm>
#include <array>

namespace korvalin {
namespace {

// The first row that uses a map: its sectors, erased value and time-outs are every such row's.
constexpr const DeviceProfile& FirstRowOf(std::string_view mapName) {
    for (const DeviceProfile& row : kDeviceProfiles) {
        if (row.MapName == mapName) {
            return row;
        }
    }
    throw "no device profile uses this map";  // a compile-time error: only called constexpr
}

constexpr bool SameRuns(std::span<const SectorRun> a, std::span<const SectorRun> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](SectorRun x, SectorRun y) {
        return x.Length == y.Length && x.Count == y.Count;
    });
}

// Every row of a map agrees with the first on what the map carries.
constexpr bool RowsOfAMapAgree() {
    for (const DeviceProfile& row : kDeviceProfiles) {
        const DeviceProfile& first = FirstRowOf(row.MapName);
        if (!SameRuns(row.Sectors, first.Sectors) ||
            row.FirstWrittenSector != first.FirstWrittenSector ||
            row.ErasedByte != first.ErasedByte || row.EraseTimeoutMs != first.EraseTimeoutMs ||
            row.WriteTimeoutMs != first.WriteTimeoutMs) {
            return false;
        }
    }
    return true;
}
static_assert(RowsOfAMapAgree());

// Each row's time-outs are those of its own commands in the command table.
constexpr bool TimeoutsFitTheCommands() {
    return std::all_of(kDeviceProfiles.begin(), kDeviceProfiles.end(), [](const auto& row) {
        return row.EraseTimeoutMs == ReplyTimeoutMs(row.Commands.Erase) &&
               row.WriteTimeoutMs == ReplyTimeoutMs(row.Commands.Write);
    });
}
static_assert(TimeoutsFitTheCommands());

constexpr size_t SectorCount(std::string_view mapName) {
    size_t count = 0;
    for (const SectorRun& run : FirstRowOf(mapName).Sectors) {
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
    for (const SectorRun& run : FirstRowOf(mapName).Sectors) {
        for (uint32_t i = 0; i < run.Count; ++i) {
            sectors[index++] = {offset, run.Length};
            offset += run.Length;
        }
    }
    return sectors;
}

constexpr auto kSectors27 = LayOut<SectorCount("SectorMap27")>("SectorMap27");
constexpr auto kSectors28 = LayOut<SectorCount("SectorMap28")>("SectorMap28");
constexpr auto kSectors30 = LayOut<SectorCount("SectorMap30")>("SectorMap30");
constexpr auto kSectors22 = LayOut<SectorCount("SectorMap22")>("SectorMap22");

constexpr uint32_t EndOf(std::span<const SectorEntry> sectors) {
    return sectors.back().Offset + sectors.back().Length;
}

static_assert(EndOf(kSectors27) == 0x7D000);
static_assert(EndOf(kSectors28) == 0x7E000);
static_assert(EndOf(kSectors30) == kFlashSize);
static_assert(EndOf(kSectors22) == 0x40000);

constexpr SectorMap MapOf(std::string_view name, std::span<const SectorEntry> sectors) {
    const DeviceProfile& row = FirstRowOf(name);
    return {name, sectors, row.ErasedByte, row.EraseTimeoutMs, row.WriteTimeoutMs};
}

}  // namespace

constexpr SectorMap SectorMap27 = MapOf("SectorMap27", kSectors27);
constexpr SectorMap SectorMap28 = MapOf("SectorMap28", kSectors28);
constexpr SectorMap SectorMap30 = MapOf("SectorMap30", kSectors30);
constexpr SectorMap SectorMap22 = MapOf("SectorMap22", kSectors22);

namespace {

constexpr std::array<const SectorMap*, 4> kMaps{&SectorMap27, &SectorMap28, &SectorMap30,
                                                &SectorMap22};

// ZELT loaders from 1.05 (Number = major * 100 + minor) on take the extended commands too.
constexpr std::string_view kExCommandFamily = "ZELT";
constexpr uint16_t kExCommandMinNumber = 105;

MapChoice ChoiceFor(const DeviceProfile& profile) {
    for (const SectorMap* map : kMaps) {
        if (map->Name == profile.MapName) {
            return {map, profile.FirstWrittenSector, static_cast<int32_t>(map->Sectors.size()) - 1};
        }
    }
    return {nullptr, 0, 0};
}

}  // namespace

const DeviceProfile* FindProfileByPartId(uint32_t partId) {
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
            fallback = &row;
        } else if (std::find(row.LoaderSuffixes.begin(), row.LoaderSuffixes.end(), suffix) !=
                   row.LoaderSuffixes.end()) {
            return row;
        }
    }
    return *fallback;
}

const DeviceProfile& ChooseProfile(uint32_t partId, std::string_view suffix) {
    const DeviceProfile* byPart = FindProfileByPartId(partId);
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
    const SectorEntry& last = choice.Map->Sectors[static_cast<size_t>(choice.LastSector)];
    return last.Offset + last.Length;
}

bool UseExCommands(uint32_t loaderPartId, uint16_t loaderNumber, std::string_view imageFamily) {
    const DeviceProfile* profile = FindProfileByPartId(loaderPartId);
    const bool exPart = profile != nullptr && profile->Commands == kExCommands;
    return exPart || (imageFamily == kExCommandFamily && loaderNumber >= kExCommandMinNumber);
}

}  // namespace korvalin
