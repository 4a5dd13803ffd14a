// The supported parts as data: a table of flash maps (the layout, the sectors the tool writes,
// the erase and write reply time-outs and the value of erased flash) and a table of parts, each
// naming its map and giving its erase and write commands. The sector maps and the choice of map
// are derived from these tables (flash/sector_map.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "link/packet.h"

namespace korvalin {

// Part identification numbers that the LPC17xx boot loaders report.
inline constexpr uint32_t kPartLpc1756 = 0x25011723;
inline constexpr uint32_t kPartLpc1765 = 0x26013733;
inline constexpr uint32_t kPartLpc1766 = 0x26013F33;
inline constexpr uint32_t kPartLpc1758 = 0x25013F37;
inline constexpr uint32_t kPartLpc1759 = 0x25113737;
inline constexpr uint32_t kPartLpc1767 = 0x26012837;
inline constexpr uint32_t kPartLpc1768 = 0x26013F37;
inline constexpr uint32_t kPartLpc1769 = 0x26113F37;

// Count sectors of Length bytes each, one after the other.
struct SectorRun {
    uint32_t Length;
    uint32_t Count;
};

// The erase and write commands a part's boot loader takes.
struct CommandPair {
    uint16_t Erase;
    uint16_t Write;

    friend constexpr bool operator==(const CommandPair&, const CommandPair&) = default;
};

inline constexpr CommandPair kPlainCommands{cmdEraseSector, cmdWriteBlock};
inline constexpr CommandPair kExCommands{cmdEraseSectorEx, cmdWriteBlockEx};

// What every part with this flash shares.
struct MapProfile {
    std::string_view Name;
    std::span<const SectorRun> Sectors;  // from address 0
    // The first sector the tool erases and writes; the image starts at its first address and the
    // sectors below stay untouched. The last one is the map's last sector.
    int32_t FirstWrittenSector;
    // Longest waits for the erase and the write reply: the flash operation inside the device.
    int32_t EraseTimeoutMs;
    int32_t WriteTimeoutMs;
    uint8_t ErasedByte;  // what every byte of an erased sector reads
};

struct DeviceProfile {
    std::string_view Part;
    // As the boot loader reports it; 0 for the parts whose loaders report none, chosen by the
    // loader's suffix instead.
    uint32_t PartId;
    // Loader suffixes, compared byte for byte, that choose a part without a part id. The one
    // part-id-less row with none is the part of every other suffix.
    std::span<const std::string_view> LoaderSuffixes;
    std::string_view MapName;  // its row of kMapProfiles
    CommandPair Commands;
};

namespace profile_data {

// NXP LPC214x: eight 4 KB, fourteen 32 KB and five 4 KB sectors, ending at 0x7D000.
inline constexpr std::array<SectorRun, 3> kLpc214xSectors{{{4096, 8}, {32768, 14}, {4096, 5}}};
// NXP LPC23xx: as the LPC214x with a sixth trailing 4 KB sector, ending at 0x7E000.
inline constexpr std::array<SectorRun, 3> kLpc23xxSectors{{{4096, 8}, {32768, 14}, {4096, 6}}};
// NXP LPC17xx, 512 KB: sixteen 4 KB and fourteen 32 KB sectors, ending at 0x80000.
inline constexpr std::array<SectorRun, 2> kLpc17xx512Sectors{{{4096, 16}, {32768, 14}}};
// NXP LPC17xx, 256 KB: sixteen 4 KB and six 32 KB sectors, ending at 0x40000.
inline constexpr std::array<SectorRun, 2> kLpc17xx256Sectors{{{4096, 16}, {32768, 6}}};

inline constexpr std::array<std::string_view, 2> kLpc214xSuffixes{"TR", "PP"};

// Writing starts at 0x04000 on the LPC2xxx parts and at 0x0A000 on the LPC17xx parts.
inline constexpr int32_t kLpc2xxxFirstWritten = 4;
inline constexpr int32_t kLpc17xxFirstWritten = 10;

inline constexpr int32_t kEraseTimeoutMs = ReplyTimeoutMs(cmdEraseSector);
inline constexpr int32_t kWriteTimeoutMs = ReplyTimeoutMs(cmdWriteBlock);
inline constexpr uint8_t kErased = 0xFF;

}  // namespace profile_data

// clang-format off
inline constexpr std::array<MapProfile, 4> kMapProfiles{{
    // Name          Sectors                           first written sector
    {"SectorMap27", profile_data::kLpc214xSectors,    profile_data::kLpc2xxxFirstWritten,
     profile_data::kEraseTimeoutMs, profile_data::kWriteTimeoutMs, profile_data::kErased},
    {"SectorMap28", profile_data::kLpc23xxSectors,    profile_data::kLpc2xxxFirstWritten,
     profile_data::kEraseTimeoutMs, profile_data::kWriteTimeoutMs, profile_data::kErased},
    {"SectorMap30", profile_data::kLpc17xx512Sectors, profile_data::kLpc17xxFirstWritten,
     profile_data::kEraseTimeoutMs, profile_data::kWriteTimeoutMs, profile_data::kErased},
    {"SectorMap22", profile_data::kLpc17xx256Sectors, profile_data::kLpc17xxFirstWritten,
     profile_data::kEraseTimeoutMs, profile_data::kWriteTimeoutMs, profile_data::kErased},
}};

// The 512 KB LPC17xx parts' loaders know only the extended erase and write commands.
inline constexpr std::array<DeviceProfile, 10> kDeviceProfiles{{
    // Part     part id       loader suffixes                  map            commands
    {"LPC214x", 0,            profile_data::kLpc214xSuffixes, "SectorMap27", kPlainCommands},
    {"LPC23xx", 0,            {},                             "SectorMap28", kPlainCommands},
    {"LPC1756", kPartLpc1756, {},                             "SectorMap22", kPlainCommands},
    {"LPC1765", kPartLpc1765, {},                             "SectorMap22", kPlainCommands},
    {"LPC1766", kPartLpc1766, {},                             "SectorMap22", kPlainCommands},
    {"LPC1758", kPartLpc1758, {},                             "SectorMap30", kExCommands},
    {"LPC1759", kPartLpc1759, {},                             "SectorMap30", kExCommands},
    {"LPC1767", kPartLpc1767, {},                             "SectorMap30", kExCommands},
    {"LPC1768", kPartLpc1768, {},                             "SectorMap30", kExCommands},
    {"LPC1769", kPartLpc1769, {},                             "SectorMap30", kExCommands},
}};
// clang-format on

// The row of a part id the boot loader reported; nullptr for 0 and for any id not in the table.
const DeviceProfile* FindProfileByPartId(uint32_t partId);
// The part-id-less row a loader suffix chooses.
const DeviceProfile& ProfileBySuffix(std::string_view suffix);
// The row a boot loader's part id chooses, else the one its suffix chooses.
const DeviceProfile& ChooseProfile(uint32_t partId, std::string_view suffix);

}  // namespace korvalin
