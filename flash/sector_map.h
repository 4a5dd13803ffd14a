// The device's flash sector maps, derived from the map table (flash/device_profile.h), the choice
// of map by boot-loader record, and the command pair rule.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "flash/device_profile.h"
#include "image/version.h"

namespace korvalin {

// The largest flash of the four maps (512 KB): the job's image buffer and the simulated device's
// flash are this long.
inline constexpr uint32_t kFlashSize = 0x80000;

// One flash sector: its first byte's address (the flash starts at 0) and its length in bytes.
struct SectorEntry {
    uint32_t Offset;
    uint32_t Length;
};

// A map's entry i describes sector i. What every part of the map shares: the value of erased
// flash and the erase and write reply time-outs.
struct SectorMap {
    std::string_view Name;
    std::span<const SectorEntry> Sectors;
    uint8_t ErasedByte;
    int32_t EraseTimeoutMs;
    int32_t WriteTimeoutMs;
};

// The sectors of the LPC214x parts, ending at 0x7D000.
extern const SectorMap SectorMap27;
// The sectors of the LPC23xx parts, ending at 0x7E000.
extern const SectorMap SectorMap28;
// The sectors of the 512 KB LPC17xx parts, ending at 0x80000.
extern const SectorMap SectorMap30;
// The sectors of the 256 KB LPC17xx parts, ending at 0x40000.
extern const SectorMap SectorMap22;

// The map a job uses and the sectors it may erase and write (both inclusive). The sectors below
// FirstSector are read-only to the job; the image starts at FirstSector's first address.
struct MapChoice {
    const SectorMap* Map;
    int32_t FirstSector;
    int32_t LastSector;
};

// By the boot loader's part code first; for any other code (0 included) by its Suffix, exactly
// "TR" or "PP" giving SectorMap27 and anything else SectorMap28.
MapChoice ChooseSectorMap(const TFirmwareVersion& loaderVersion);
// True when the part code alone chooses the map.
bool KnownPartId(uint32_t partId);

// The flash range a job can write: the first address of FirstSector, and the address just behind
// LastSector. Both 0 when no map is chosen.
uint32_t FirstWritableAddress(const MapChoice& choice);
uint32_t EndWritableAddress(const MapChoice& choice);

// True when the job must use the extended erase and write commands: the loader reports one of the
// 512 KB LPC17xx part codes, or the image family is exactly "ZELT" and the loader is 1.05 or later.
bool UseExCommands(uint32_t loaderPartId, uint16_t loaderNumber, std::string_view imageFamily);

}  // namespace korvalin
