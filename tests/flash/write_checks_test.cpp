// The checks before a write: the generation rule (unless skipped), the family rule, the size
// against the chosen map, in that order.
#include "flash/write_checks.h"

#include <gtest/gtest.h>

namespace korvalin {
namespace {

// The limit follows from the part's 512 KB of flash less the 0xA000 bytes below the first writable
// address: 524288 - 40960 = 483328.
constexpr uint32_t kLpc1768 = 0x26013F37;  // SectorMap30: 483328 writable bytes

// The second field stays empty, and the part id stays 0 except for loaders, whose part id picks
// the sector map that sets the size limit.
TFirmwareVersion Version(std::string family, uint16_t number, uint32_t partId = 0) {
    return TFirmwareVersion{std::move(family), "", number, partId};
}

// The candidate lists the device version, loader version, image version, image size and whether
// the generation rule applies.
struct CheckCase {
    const char* name;
    WriteCandidate candidate;
    WriteRefusal refusal;
    const char* message;
};

TEST(WriteChecks, TheFirstRefusalWins) {
    const TFirmwareVersion newLoader = Version("BOOT", 105, kLpc1768);
    // Shares the part id of the 105 loader, so the size limit is the same; it is used only in rows
    // that skip the generation rule.
    const TFirmwareVersion oldLoader = Version("BOOT", 104, kLpc1768);
    // Rows sit on both sides of a boundary: 483328 bytes pass and 483329 do not. The last row
    // breaks two rules at once, image 899 and one byte too many, so its expected refusal proves
    // the order.
    const CheckCase cases[] = {
        {"everything passes",
         {Version("ZELT", 913), newLoader, Version("ZELT", 914), 483328, true},
         WriteRefusal::None,
         ""},
        {"an older generation image",
         {Version("ZELT", 913), newLoader, Version("ZELT", 899), 1000, true},
         WriteRefusal::VersionIncompatible,
         "Прибор не совместим с данной версией прошивки"},
        {"the generation rule skipped",
         {Version("ZELT", 913), oldLoader, Version("ZELT", 913), 1000, false},
         WriteRefusal::None,
         ""},
        {"another family",
         {Version("ZELT", 913), newLoader, Version("KESP", 913), 1000, true},
         WriteRefusal::FamilyIncompatible,
         "Прошивка и прибор не совместимы"},
        {"another family, the generation rule skipped",
         {Version("ZELT", 913), oldLoader, Version("KESP", 913), 1000, false},
         WriteRefusal::FamilyIncompatible,
         "Прошивка и прибор не совместимы"},
        {"one byte more than the map takes",
         {Version("ZELT", 913), newLoader, Version("ZELT", 913), 483329, true},
         WriteRefusal::ImageTooLarge,
         "Прошивка больше памяти прибора"},
        {"the rules before the size",
         {Version("ZELT", 913), newLoader, Version("ZELT", 899), 483329, true},
         WriteRefusal::VersionIncompatible,
         "Прибор не совместим с данной версией прошивки"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        const WriteCheck check = CheckBeforeWrite(c.candidate);
        EXPECT_EQ(check.Refusal, c.refusal);
        EXPECT_EQ(check.Message, c.message);
        // Passed() must agree with the refusal code in every row, refused or not.
        EXPECT_EQ(check.Passed(), c.refusal == WriteRefusal::None);
    }
}

}  // namespace
}  // namespace korvalin
