// The four flash sector maps as tables, the choice of map, the writable range and the command rule.
#include "flash/sector_map.h"

#include <algorithm>
#include <array>

namespace korvalin {
namespace {

// Offset, Length in bytes; the comment is the sector number.
constexpr std::array<SectorEntry, 27> kSectors27{{
    {0x00000, 4096},   // 0
    {0x01000, 4096},   // 1
    {0x02000, 4096},   // 2
    {0x03000, 4096},   // 3
    {0x04000, 4096},   // 4
    {0x05000, 4096},   // 5
    {0x06000, 4096},   // 6
    {0x07000, 4096},   // 7
    {0x08000, 32768},  // 8
    {0x10000, 32768},  // 9
    {0x18000, 32768},  // 10
    {0x20000, 32768},  // 11
    {0x28000, 32768},  // 12
    {0x30000, 32768},  // 13
    {0x38000, 32768},  // 14
    {0x40000, 32768},  // 15
    {0x48000, 32768},  // 16
    {0x50000, 32768},  // 17
    {0x58000, 32768},  // 18
    {0x60000, 32768},  // 19
    {0x68000, 32768},  // 20
    {0x70000, 32768},  // 21
    {0x78000, 4096},   // 22
    {0x79000, 4096},   // 23
    {0x7A000, 4096},   // 24
    {0x7B000, 4096},   // 25
    {0x7C000, 4096},   // 26
}};
constexpr std::array<SectorEntry, 28> kSectors28{{
    {0x00000, 4096},   // 0
    {0x01000, 4096},   // 1
    {0x02000, 4096},   // 2
    {0x03000, 4096},   // 3
    {0x04000, 4096},   // 4
    {0x05000, 4096},   // 5
    {0x06000, 4096},   // 6
    {0x07000, 4096},   // 7
    {0x08000, 32768},  // 8
    {0x10000, 32768},  // 9
    {0x18000, 32768},  // 10
    {0x20000, 32768},  // 11
    {0x28000, 32768},  // 12
    {0x30000, 32768},  // 13
    {0x38000, 32768},  // 14
    {0x40000, 32768},  // 15
    {0x48000, 32768},  // 16
    {0x50000, 32768},  // 17
    {0x58000, 32768},  // 18
    {0x60000, 32768},  // 19
    {0x68000, 32768},  // 20
    {0x70000, 32768},  // 21
    {0x78000, 4096},   // 22
    {0x79000, 4096},   // 23
    {0x7A000, 4096},   // 24
    {0x7B000, 4096},   // 25
    {0x7C000, 4096},   // 26
    {0x7D000, 4096},   // 27
}};
constexpr std::array<SectorEntry, 30> kSectors30{{
    {0x00000, 4096},   // 0
    {0x01000, 4096},   // 1
    {0x02000, 4096},   // 2
    {0x03000, 4096},   // 3
    {0x04000, 4096},   // 4
    {0x05000, 4096},   // 5
    {0x06000, 4096},   // 6
    {0x07000, 4096},   // 7
    {0x08000, 4096},   // 8
    {0x09000, 4096},   // 9
    {0x0A000, 4096},   // 10
    {0x0B000, 4096},   // 11
    {0x0C000, 4096},   // 12
    {0x0D000, 4096},   // 13
    {0x0E000, 4096},   // 14
    {0x0F000, 4096},   // 15
    {0x10000, 32768},  // 16
    {0x18000, 32768},  // 17
    {0x20000, 32768},  // 18
    {0x28000, 32768},  // 19
    {0x30000, 32768},  // 20
    {0x38000, 32768},  // 21
    {0x40000, 32768},  // 22
    {0x48000, 32768},  // 23
    {0x50000, 32768},  // 24
    {0x58000, 32768},  // 25
    {0x60000, 32768},  // 26
    {0x68000, 32768},  // 27
    {0x70000, 32768},  // 28
    {0x78000, 32768},  // 29
}};
constexpr std::array<SectorEntry, 22> kSectors22{{
    {0x00000, 4096},   // 0
    {0x01000, 4096},   // 1
    {0x02000, 4096},   // 2
    {0x03000, 4096},   // 3
    {0x04000, 4096},   // 4
    {0x05000, 4096},   // 5
    {0x06000, 4096},   // 6
    {0x07000, 4096},   // 7
    {0x08000, 4096},   // 8
    {0x09000, 4096},   // 9
    {0x0A000, 4096},   // 10
    {0x0B000, 4096},   // 11
    {0x0C000, 4096},   // 12
    {0x0D000, 4096},   // 13
    {0x0E000, 4096},   // 14
    {0x0F000, 4096},   // 15
    {0x10000, 32768},  // 16
    {0x18000, 32768},  // 17
    {0x20000, 32768},  // 18
    {0x28000, 32768},  // 19
    {0x30000, 32768},  // 20
    {0x38000, 32768},  // 21
}};

// Each sector starts where the one before it ends, from address 0.
constexpr bool IsContiguous(std::span<const SectorEntry> sectors) {
    uint32_t next = 0;
    for (const SectorEntry& sector : sectors) {
        if (sector.Offset != next) {
            return false;
        }
        next = sector.Offset + sector.Length;
    }
    return true;
}

constexpr uint32_t EndOf(std::span<const SectorEntry> sectors) {
    return sectors.back().Offset + sectors.back().Length;
}

static_assert(IsContiguous(kSectors27) && EndOf(kSectors27) == 0x7D000);
static_assert(IsContiguous(kSectors28) && EndOf(kSectors28) == 0x7E000);
static_assert(IsContiguous(kSectors30) && EndOf(kSectors30) == kFlashSize);
static_assert(IsContiguous(kSectors22) && EndOf(kSectors22) == 0x40000);

}  // namespace

constexpr SectorMap SectorMap27{"SectorMap27", kSectors27};
constexpr SectorMap SectorMap28{"SectorMap28", kSectors28};
constexpr SectorMap SectorMap30{"SectorMap30", kSectors30};
constexpr SectorMap SectorMap22{"SectorMap22", kSectors22};

namespace {

// Writable sectors: from address 0x04000 on the LPC2xxx maps and 0x0A000 on the LPC17xx maps (the
// sectors below stay untouched) to the map's last sector.
constexpr MapChoice kChoice27{&SectorMap27, 4, 26};
constexpr MapChoice kChoice28{&SectorMap28, 4, 27};
constexpr MapChoice kChoice30{&SectorMap30, 10, 29};
constexpr MapChoice kChoice22{&SectorMap22, 10, 21};

struct PartMap {
    uint32_t PartId;  // as the boot loader reports it
    MapChoice Choice;
};

constexpr std::array<PartMap, 8> kPartMaps{{
    {kPartLpc1756, kChoice22},
    {kPartLpc1765, kChoice22},
    {kPartLpc1766, kChoice22},
    {kPartLpc1758, kChoice30},
    {kPartLpc1759, kChoice30},
    {kPartLpc1767, kChoice30},
    {kPartLpc1768, kChoice30},
    {kPartLpc1769, kChoice30},
}};

// Boot-loader suffixes of the LPC214x devices, compared byte for byte.
constexpr std::array<std::string_view, 2> kSuffixes27{"TR", "PP"};

// The 512 KB LPC17xx parts, whose loaders know only the extended erase and write commands.
constexpr std::array<uint32_t, 5> kExCommandParts{kPartLpc1758, kPartLpc1759, kPartLpc1767,
                                                  kPartLpc1768, kPartLpc1769};
// ZELT loaders from 1.05 (Number = major * 100 + minor) on take the extended commands too.
constexpr std::string_view kExCommandFamily = "ZELT";
constexpr uint16_t kExCommandMinNumber = 105;

}  // namespace

MapChoice ChooseSectorMap(const TFirmwareVersion& loaderVersion) {
    for (const PartMap& row : kPartMaps) {
        if (row.PartId == loaderVersion.PartId) {
            return row.Choice;
        }
    }
    const bool suffix27 = std::find(kSuffixes27.begin(), kSuffixes27.end(), loaderVersion.Suffix) !=
                          kSuffixes27.end();
    return suffix27 ? kChoice27 : kChoice28;
}

bool KnownPartId(uint32_t partId) {
    return std::any_of(kPartMaps.begin(), kPartMaps.end(),
                       [partId](const PartMap& row) { return row.PartId == partId; });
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
    const bool exPart = std::find(kExCommandParts.begin(), kExCommandParts.end(), loaderPartId) !=
                        kExCommandParts.end();
    return exPart || (imageFamily == kExCommandFamily && loaderNumber >= kExCommandMinNumber);
}

}  // namespace korvalin
