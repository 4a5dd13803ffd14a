// Tests of the device profiles: the maps derived from them are the maps as they were listed
// sector by sector, and each part keeps its map, first written sector and commands.
#include "flash/device_profile.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <span>
#include <string>

#include "flash/sector_map.h"
#include "link/packet.h"

namespace korvalin {
namespace {

// SectorMap27 as it was listed sector by sector: offset, length; the comment is the sector.
constexpr std::array<SectorEntry, 27> kListed27{{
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
// SectorMap28 as it was listed sector by sector: offset, length; the comment is the sector.
constexpr std::array<SectorEntry, 28> kListed28{{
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
// SectorMap30 as it was listed sector by sector: offset, length; the comment is the sector.
constexpr std::array<SectorEntry, 30> kListed30{{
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
// SectorMap22 as it was listed sector by sector: offset, length; the comment is the sector.
constexpr std::array<SectorEntry, 22> kListed22{{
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

// Pairs a map used by the program with the table it must equal. Both members only refer to data
// kept elsewhere, and the span lets tables of 22, 27, 28 and 30 entries share one row type.
struct ListedMap {
    const SectorMap* derived;
    std::span<const SectorEntry> listed;
};

// Compares the maps with tables of plain literals, so an error in deriving a map cannot also slip
// into the expected values. In kListed27, for example, sector 8 starts at 0x08000 because eight
// sectors of 4096 bytes precede it, and sector 22 starts at 0x78000 after fourteen more of 32768
// bytes.
TEST(DeviceProfile, EachDerivedMapIsTheListedOneSectorForSector) {
    const ListedMap maps[] = {
        {&SectorMap27, kListed27},
        {&SectorMap28, kListed28},
        {&SectorMap30, kListed30},
        {&SectorMap22, kListed22},
    };
    for (const ListedMap& map : maps) {
        SCOPED_TRACE(std::string(map.derived->Name));
        // This has to be an ASSERT: the loop below runs to the listed size and would index past
        // the end of a derived map that came out shorter.
        ASSERT_EQ(map.derived->Sectors.size(), map.listed.size());
        for (size_t i = 0; i < map.listed.size(); ++i) {
            SCOPED_TRACE("sector " + std::to_string(i));
            EXPECT_EQ(map.derived->Sectors[i].Offset, map.listed[i].Offset);
            EXPECT_EQ(map.derived->Sectors[i].Length, map.listed[i].Length);
        }
        // The erased byte and both timeouts are the same for the four maps, so they are checked
        // here and not repeated in the rows.
        EXPECT_EQ(map.derived->ErasedByte, 0xFF);
        EXPECT_EQ(map.derived->EraseTimeoutMs, 1000);
        EXPECT_EQ(map.derived->WriteTimeoutMs, 1000);
    }
}

// One loader identity, given by part id and suffix, and what must follow from it. The row name and
// commands are checked through ChooseProfile, the map and first sector through ChooseSectorMap.
// The last sector has no field because it follows from the size of the map.
struct PartCase {
    std::string_view part;  // the row chosen
    uint32_t partId;
    std::string suffix;
    const SectorMap* map;
    int32_t firstSector;
    CommandPair commands;
};

// Sends the same id and suffix through both lookups, which must agree on the device. A change to
// the table or to either lookup that moves a part to another map, start sector or command pair
// shows up here.
TEST(DeviceProfile, EachPartKeepsItsMapFirstSectorAndCommands) {
    // With id 0, the suffixes "TR" and "PP" lead to the LPC214x row, while an empty one and
    // lower-case "tr" lead to LPC23xx, so case matters. A known id outranks the suffix: 0x26013F37
    // with "TR" still gets SectorMap30, not SectorMap27.
    const PartCase cases[] = {
        {"LPC214x", 0, "TR", &SectorMap27, 4, kPlainCommands},
        {"LPC214x", 0, "PP", &SectorMap27, 4, kPlainCommands},
        {"LPC23xx", 0, "", &SectorMap28, 4, kPlainCommands},
        {"LPC23xx", 0, "tr", &SectorMap28, 4, kPlainCommands},
        // An unknown part id: the suffix chooses, as for no id at all.
        {"LPC214x", 0x26013F36, "TR", &SectorMap27, 4, kPlainCommands},
        {"LPC1756", 0x25011723, "", &SectorMap22, 10, kPlainCommands},
        {"LPC1765", 0x26013733, "", &SectorMap22, 10, kPlainCommands},
        {"LPC1766", 0x26013F33, "PP", &SectorMap22, 10, kPlainCommands},
        {"LPC1758", 0x25013F37, "", &SectorMap30, 10, kExCommands},
        {"LPC1759", 0x25113737, "", &SectorMap30, 10, kExCommands},
        {"LPC1767", 0x26012837, "", &SectorMap30, 10, kExCommands},
        {"LPC1768", 0x26013F37, "TR", &SectorMap30, 10, kExCommands},
        {"LPC1769", 0x26113F37, "", &SectorMap30, 10, kExCommands},
    };
    for (const PartCase& c : cases) {
        // The part name alone would not tell a failing row apart, since LPC214x and LPC23xx appear
        // more than once.
        SCOPED_TRACE(std::string(c.part) + " suffix " + c.suffix);
        const DeviceProfile& profile = ChooseProfile(c.partId, c.suffix);
        EXPECT_EQ(profile.Part, c.part);
        EXPECT_EQ(profile.Commands, c.commands);
        // Just the two fields that identify the device are filled in; the rest of the record keeps
        // its defaults.
        TFirmwareVersion loader;
        loader.PartId = c.partId;
        loader.Suffix = c.suffix;
        const MapChoice choice = ChooseSectorMap(loader);
        EXPECT_EQ(choice.Map, c.map);
        EXPECT_EQ(choice.FirstSector, c.firstSector);
        // Sectors are numbered from 0, so the last one is the count less one: 26 for the 27
        // sectors of SectorMap27 and 21 for the 22 of SectorMap22.
        EXPECT_EQ(choice.LastSector, static_cast<int32_t>(c.map->Sectors.size()) - 1);
    }
}

// Walks the whole profile table to prove that a part id identifies one row. A new part with an id
// of its own changes the count expected at the end, so that number has to be updated along with
// the table.
TEST(DeviceProfile, PartIdsAreListedOnceAndOnlyTheLpc2xxxRowsHaveNone) {
    std::set<uint32_t> ids;
    int withoutId = 0;
    for (const DeviceProfile& row : kDeviceProfiles) {
        SCOPED_TRACE(std::string(row.Part));
        // Rows with id 0 are counted apart, because two of them share that value and the second
        // would fail the uniqueness check below.
        if (row.PartId == 0) {
            ++withoutId;
            continue;
        }
        // insert reports false in second when the id is already in the set, which is how a
        // duplicate row is caught.
        EXPECT_TRUE(ids.insert(row.PartId).second);
        // Addresses are compared, so the lookup must return this very row of the table and not
        // merely one with equal contents.
        EXPECT_EQ(FindProfileByPartId(row.PartId), &row);
    }
    EXPECT_EQ(withoutId, 2);
    EXPECT_EQ(ids.size(), 8U);
    // Zero stands for no id and must match nothing, even though two rows hold that value; such
    // devices are told apart by suffix.
    EXPECT_EQ(FindProfileByPartId(0), nullptr);
}

}  // namespace
}  // namespace korvalin
