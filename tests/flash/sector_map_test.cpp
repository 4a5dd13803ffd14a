// Tests of the flash sector maps, the choice of map and the command pair rule.
#include "flash/sector_map.h"

#include "flash/map_choice_note.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvalin {
namespace {

// A run of equal sectors: how many, and their length in bytes.
struct SectorRun {
    uint32_t count;
    uint32_t length;
};

// The expected layout in short form, as runs in address order. endAddress is the first offset
// after the last sector: for SectorMap27, 8 * 4096 + 14 * 32768 + 5 * 4096 = 0x7D000.
struct MapShape {
    const SectorMap* map;
    std::string_view name;
    std::vector<SectorRun> runs;
    uint32_t endAddress;
};

// Rebuilds the list of lengths from the runs and walks the real sectors beside it, checking that
// each begins where the one before it ended.
TEST(SectorMaps, AreContiguousRunsOfFourAndThirtyTwoKilobyteSectors) {
    const MapShape shapes[] = {
        {&SectorMap27, "SectorMap27", {{8, 4096}, {14, 32768}, {5, 4096}}, 0x7D000},
        {&SectorMap28, "SectorMap28", {{8, 4096}, {14, 32768}, {6, 4096}}, 0x7E000},
        {&SectorMap30, "SectorMap30", {{16, 4096}, {14, 32768}}, 0x80000},
        {&SectorMap22, "SectorMap22", {{16, 4096}, {6, 32768}}, 0x40000},
    };
    for (const MapShape& shape : shapes) {
        SCOPED_TRACE(std::string(shape.name));
        EXPECT_EQ(shape.map->Name, shape.name);
        std::vector<uint32_t> expectedLengths;
        for (const SectorRun& run : shape.runs) {
            // Appends the run's length count times, so {8, 4096} becomes eight entries of 4096.
            expectedLengths.insert(expectedLengths.end(), run.count, run.length);
        }
        std::vector<uint32_t> lengths;
        uint32_t next = 0;
        for (size_t i = 0; i < shape.map->Sectors.size(); ++i) {
            SCOPED_TRACE("sector " + std::to_string(i));
            // As next starts at 0, this demands that the first sector lies at offset 0 and that no
            // later one leaves a gap or overlaps.
            EXPECT_EQ(shape.map->Sectors[i].Offset, next);
            next = shape.map->Sectors[i].Offset + shape.map->Sectors[i].Length;
            lengths.push_back(shape.map->Sectors[i].Length);
        }
        // Comparing whole vectors checks the number of sectors and their order together with their
        // lengths.
        EXPECT_EQ(lengths, expectedLengths);
        EXPECT_EQ(next, shape.endAddress);
    }
}

// A loader identity and the range that may be written for it. lastSector is inclusive, while
// endAddress is the first address after it, so bytes is simply endAddress less firstAddress.
struct RangeCase {
    uint32_t partId;
    std::string suffix;
    const SectorMap* map;
    int32_t firstSector;
    int32_t lastSector;
    uint32_t firstAddress;
    uint32_t endAddress;
    uint32_t bytes;
    uint32_t blocks;  // 512-byte blocks
};

// Checks the same range in three ways: by sector numbers, by addresses and by the number of
// blocks. For SectorMap27 the range 0x04000 to 0x7D000 is 0x79000, or 495616 bytes, which makes
// 968 blocks of 512.
TEST(SectorMaps, WritableRangePerMap) {
    const RangeCase cases[] = {
        {0, "TR", &SectorMap27, 4, 26, 0x04000, 0x7D000, 495616, 968},
        {0, "", &SectorMap28, 4, 27, 0x04000, 0x7E000, 499712, 976},
        {0x26013F37, "", &SectorMap30, 10, 29, 0x0A000, 0x80000, 483328, 944},
        {0x26013F33, "", &SectorMap22, 10, 21, 0x0A000, 0x40000, 221184, 432},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::string(c.map->Name));
        TFirmwareVersion loader;
        loader.PartId = c.partId;
        loader.Suffix = c.suffix;
        const MapChoice choice = ChooseSectorMap(loader);
        // The map is dereferenced below, so a wrong or null one has to end the test here.
        ASSERT_EQ(choice.Map, c.map);
        EXPECT_EQ(choice.FirstSector, c.firstSector);
        EXPECT_EQ(choice.LastSector, c.lastSector);
        // The last writable sector is the map's last one.
        EXPECT_EQ(choice.Map->Sectors.size(), static_cast<size_t>(c.lastSector) + 1);
        // Below the first writable sector every sector is 4 KB, so its start is FirstSector * 4096.
        EXPECT_EQ(FirstWritableAddress(choice), static_cast<uint32_t>(c.firstSector) * 4096);
        EXPECT_EQ(FirstWritableAddress(choice), c.firstAddress);
        EXPECT_EQ(EndWritableAddress(choice), c.endAddress);
        // This checks the row against itself, so that a mistyped address or size in the table is
        // noticed.
        EXPECT_EQ(c.endAddress - c.firstAddress, c.bytes);
        uint32_t blocks = 0;
        for (int32_t s = choice.FirstSector; s <= choice.LastSector; ++s) {
            // A 4 KB sector gives 8 blocks and a 32 KB sector 64. Sectors 10 to 21 of SectorMap22
            // are six of each, so 48 + 384 = 432.
            blocks += choice.Map->Sectors[static_cast<size_t>(s)].Length / 512;
        }
        EXPECT_EQ(blocks, c.blocks);
    }
}

TEST(SectorMaps, NoMapHasNoWritableRange) {
    // The last sector is deliberately not 0: with a null map both functions must return 0 without
    // using the sector numbers to look anything up.
    const MapChoice none{nullptr, 0, 26};
    EXPECT_EQ(FirstWritableAddress(none), 0u);
    EXPECT_EQ(EndWritableAddress(none), 0u);
}

struct ChoiceCase {
    const char* name;
    uint32_t partId;
    std::string suffix;
    const SectorMap* map;
    int32_t firstSector;
    int32_t lastSector;
};

// A known part code decides alone. Otherwise the suffix must be exactly "TR" or "PP" for
// SectorMap27; the other suffixes tried, including "tr" and "TR " with a blank, give SectorMap28.
// A code is matched in full, so 0x26013F36, one below the LPC1768 code, counts as unknown.
TEST(ChooseSectorMap, PartCodeFirstThenSuffix) {
    const ChoiceCase cases[] = {
        {"LPC1756", 0x25011723, "", &SectorMap22, 10, 21},
        {"LPC1765", 0x26013733, "", &SectorMap22, 10, 21},
        {"LPC1766", 0x26013F33, "", &SectorMap22, 10, 21},
        {"LPC1758", 0x25013F37, "", &SectorMap30, 10, 29},
        {"LPC1759", 0x25113737, "", &SectorMap30, 10, 29},
        {"LPC1767", 0x26012837, "", &SectorMap30, 10, 29},
        {"LPC1768", 0x26013F37, "", &SectorMap30, 10, 29},
        {"LPC1769", 0x26113F37, "", &SectorMap30, 10, 29},
        {"part code wins over TR", 0x26013F37, "TR", &SectorMap30, 10, 29},
        {"part code wins over PP", 0x26013F33, "PP", &SectorMap22, 10, 21},
        {"no code, PP", 0, "PP", &SectorMap27, 4, 26},
        {"no code, TR", 0, "TR", &SectorMap27, 4, 26},
        {"no code, empty suffix", 0, "", &SectorMap28, 4, 27},
        {"no code, lower-case tr", 0, "tr", &SectorMap28, 4, 27},
        {"no code, TR with a blank", 0, "TR ", &SectorMap28, 4, 27},
        {"no code, other suffix", 0, "as", &SectorMap28, 4, 27},
        {"unknown code 1, PP", 1, "PP", &SectorMap27, 4, 26},
        {"unknown code 1, empty suffix", 1, "", &SectorMap28, 4, 27},
        {"near-miss code", 0x26013F36, "", &SectorMap28, 4, 27},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFirmwareVersion loader;
        // Family and number are the same in every row, so only the part code and suffix can
        // account for the different maps.
        loader.Family = "ZELT";
        loader.Number = 913;
        loader.PartId = c.partId;
        loader.Suffix = c.suffix;
        const MapChoice choice = ChooseSectorMap(loader);
        EXPECT_EQ(choice.Map, c.map);
        EXPECT_EQ(choice.FirstSector, c.firstSector);
        EXPECT_EQ(choice.LastSector, c.lastSector);
    }
}

// The inputs of the command rule. It takes no suffix, unlike the choice of map, but does look at
// the loader's family and number.
struct ExCase {
    const char* name;
    uint32_t partId;
    uint16_t number;
    std::string_view family;
    bool ex;
};

// Five part codes give true whatever the loader says, as LPC1768 does with "MUVO" 104. For the
// rest the family must be exactly "ZELT" and the number at least 105: LPC1766 gives false at 104
// and true at 105. Number 65535 covers the top of the 16-bit range.
TEST(UseExCommands, ByPartCodeOrByZeltLoaderFromVersion105) {
    const ExCase cases[] = {
        {"LPC1758", 0x25013F37, 0, "", true},
        {"LPC1759", 0x25113737, 0, "", true},
        {"LPC1767", 0x26012837, 0, "", true},
        {"LPC1768", 0x26013F37, 0, "", true},
        {"LPC1769", 0x26113F37, 0, "", true},
        {"LPC1768 whatever family", 0x26013F37, 104, "MUVO", true},
        {"LPC1756 not listed", 0x25011723, 200, "MUVO", false},
        {"LPC1765 not listed", 0x26013733, 200, "", false},
        {"LPC1766 ZELT 104", 0x26013F33, 104, "ZELT", false},
        {"LPC1766 ZELT 105", 0x26013F33, 105, "ZELT", true},
        {"no code ZELT 105", 0, 105, "ZELT", true},
        {"no code ZELT 65535", 0, 65535, "ZELT", true},
        {"no code ZELT 0", 0, 0, "ZELT", false},
        {"lower-case zelt", 0, 105, "zelt", false},
        {"mixed-case Zelt", 0, 200, "Zelt", false},
        {"ZELT with a blank", 0, 200, "ZELT ", false},
        {"other family", 0, 200, "KESP", false},
    };
    for (const ExCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UseExCommands(c.partId, c.number, c.family), c.ex);
    }
}

// The log and the trace say which map a device gets and why; a lost part code shows as such.
TEST(ExplainSectorMap, NamesTheMapAndWhyItWasChosen) {
    // Three reasons are told apart: a known code, no code at all (id 0), and a code that is not in
    // the table. The last two both fall back on the suffix, so only the reason and the text show
    // which one happened.
    const struct {
        uint32_t PartId;
        const char* Suffix;
        MapReason Reason;
        const SectorMap* Map;
        const char* Text;
    } cases[] = {
        {0x26013F37, "", MapReason::PartId, &SectorMap30,
         "Карта секторов SectorMap30: по коду процессора 0x26013F37"},
        {0x26013F33, "TR", MapReason::PartId, &SectorMap22,
         "Карта секторов SectorMap22: по коду процессора 0x26013F33"},
        {0, "TR", MapReason::SuffixNoPart, &SectorMap27,
         "Карта секторов SectorMap27: по суффиксу загрузчика \"TR\", код процессора не получен"},
        {0, "", MapReason::SuffixNoPart, &SectorMap28,
         "Карта секторов SectorMap28: по суффиксу загрузчика \"\", код процессора не получен"},
        {0x12345678, "lx", MapReason::SuffixUnknown, &SectorMap28,
         "Карта секторов SectorMap28: по суффиксу загрузчика \"lx\", код процессора 0x12345678 "
         "неизвестен"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TFirmwareVersion loader;
        loader.PartId = c.PartId;
        loader.Suffix = c.Suffix;
        const MapChoiceNote note = ExplainSectorMap(loader);
        EXPECT_EQ(note.Reason, c.Reason);
        EXPECT_EQ(note.Choice.Map, c.Map);
        // The text is compared whole, so any change of wording, quotes or hex format has to be
        // made here too. An empty suffix still appears, as a pair of quotes.
        EXPECT_EQ(note.Text, c.Text);
    }
}

}  // namespace
}  // namespace korvalin
