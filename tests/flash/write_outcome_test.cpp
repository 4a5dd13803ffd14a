// Tests of the job's outcome texts, the size checks, the percentage and the time prefix.
#include "flash/write_outcome.h"

#include <gtest/gtest.h>

#include "flash/job_text.h"

namespace korvalin::test {
namespace {

// Checks the functions that turn a job's raw results into what a user reads: the outcome text, the
// size check, the percentage and the time prefix. Each is called directly with tables of inputs,
// without a device or a job. DescribeWriteOutcome weighs the success flag first, then the
// protected sectors or the status, while CheckImageSize picks the map by the loader version and
// answers with an empty text when the image fits.
struct OutcomeCase {
    bool Success;
    int32_t LastStatus;
    bool IsError;
    const char* Text;
};

// The status is ignored once Success is true, so 131 reads the same as 128. For a failure 138 and
// 128 have texts of their own, and other values, 0 included, are printed as a number.
TEST(WriteOutcome, TextFollowsSuccessThenStatus) {
    const OutcomeCase cases[] = {
        {true, 128, false, "Прошивка завершена успешно"},
        {true, 131, false, "Прошивка завершена успешно"},
        {false, 138, true, "Прибор заблокирован"},
        {false, 128, true, "Ошибка при прошивке"},
        {false, 133, true, "Ошибка 133 при прошивке"},
        {false, 131, true, "Ошибка 131 при прошивке"},
        {false, 0, true, "Ошибка 0 при прошивке"},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const WriteOutcome outcome = DescribeWriteOutcome(c.Success, c.LastStatus, {});
        EXPECT_EQ(outcome.IsError, c.IsError);
        EXPECT_EQ(outcome.Text, c.Text);
    }
}

// Sectors passed over as protected make a finished walk an error that names them; a failure keeps
// its own text and still lists them for the front ends.
TEST(WriteOutcome, ProtectedSectorsAreNeverAPlainSuccess) {
    // The list decides, not the status: {10, 11, 20} with status 128 is still reported as
    // incomplete, because the last status may belong to a later sector that went through.
    const struct {
        bool Success;
        int32_t LastStatus;
        std::vector<uint16_t> Protected;
        WriteResult Result;
        const char* Text;
    } cases[] = {
        {true,
         131,
         {12},
         WriteResult::ProtectedSectors,
         "Образ записан не полностью: защищённые сектора 12 не записаны"},
        {true,
         128,
         {10, 11, 20},
         WriteResult::ProtectedSectors,
         "Образ записан не полностью: защищённые сектора 10, 11, 20 не записаны"},
        {true, 128, {}, WriteResult::Written, "Прошивка завершена успешно"},
        {false, 133, {12}, WriteResult::Failed, "Ошибка 133 при прошивке"},
        {false, 138, {12}, WriteResult::Locked, "Прибор заблокирован"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const WriteOutcome outcome = DescribeWriteOutcome(c.Success, c.LastStatus, c.Protected);
        EXPECT_EQ(outcome.Result, c.Result);
        // Written is the only result that isn't an error.
        EXPECT_EQ(outcome.IsError, c.Result != WriteResult::Written);
        EXPECT_EQ(outcome.Text, c.Text);
        EXPECT_EQ(outcome.ProtectedSectors, c.Protected);
    }
}

struct SizeCase {
    uint32_t PartId;
    const char* Suffix;
    uint32_t Size;
    bool Fits;
};

TEST(WriteOutcome, ImageMustFitTheWritableRangeOfItsMap) {
    // The limits come in pairs, the last size that fits and one byte more: 221184 and 221185 for
    // SectorMap22. The suffix "TR" allows 495616 bytes, 4096 fewer than no suffix. 524289 is one
    // byte above 0x80000, and 0 always fits.
    const SizeCase cases[] = {
        {0x26013F33, "", 221184, true},  {0x26013F33, "", 221185, false},
        {0x26013F33, "", 300000, false}, {0x26013F37, "", 483328, true},
        {0x26013F37, "", 483329, false}, {0, "TR", 495616, true},
        {0, "TR", 495617, false},        {0, "", 499712, true},
        {0, "", 499713, false},          {0, "", 524289, false},
        {0, "", 0x7FFFFFFF, false},      {0, "", 0, true},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.PartId) + " " + std::to_string(c.Size));
        TFirmwareVersion loader;
        loader.PartId = c.PartId;
        loader.Suffix = c.Suffix;
        // An empty text means that the image fits; there is no separate flag.
        EXPECT_EQ(CheckImageSize(c.Size, loader).empty(), c.Fits);
        if (!c.Fits) {
            EXPECT_EQ(CheckImageSize(c.Size, loader), "Прошивка больше памяти прибора");
        }
    }
}

TEST(Progress, PercentIsTruncatedAndMayPassAHundred) {
    // The quotient is cut, not rounded: 2 * 100 / 3 gives 66. Nothing caps it, so 1888 of 944
    // gives 200. The product needs more than 16 bits, since 944 * 100 = 94400 is above 65535.
    const struct {
        uint16_t Done, Total;
        int32_t Percent;
    } cases[] = {{1, 3, 33},  {2, 3, 66},      {3, 3, 100},     {0, 944, 0},
                 {1, 944, 0}, {944, 944, 100}, {950, 944, 100}, {1888, 944, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Done) + "/" + std::to_string(c.Total));
        EXPECT_EQ(ProgressPercent(c.Done, c.Total), c.Percent);
    }
    EXPECT_THROW(ProgressPercent(0, 0), DivisionByZero);
}

TEST(JobText, PrefixIsSignedAndAtLeastFiveDigits) {
    EXPECT_EQ(ElapsedPrefix(1000, 1000), "(00000) ");
    EXPECT_EQ(ElapsedPrefix(1042, 1000), "(00042) ");
    EXPECT_EQ(ElapsedPrefix(100000, 0), "(100000) ");
    // The tick counter may wrap between start and now: 0x10 - 0xFFFFFFF0 is 0x20 modulo 2^32,
    // which gives 32 ms.
    EXPECT_EQ(ElapsedPrefix(0x10, 0xFFFFFFF0u), "(00032) ");
    // A time before the start becomes negative, and the sign takes one of the five places.
    EXPECT_EQ(ElapsedPrefix(0, 5), "(-0005) ");
}

}  // namespace
}  // namespace korvalin::test
