// Tests of the per-sector steps against a scripted boot loader.
#include "flash/sector_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_boot_loader.h"
#include "link/packet.h"

namespace korvalin::test {
namespace {

// Checks what SectorSteps sends, counts and logs for one sector at a time. The steps hold the
// image, counters, fake boot loader and report by reference, so a test changes the first two,
// scripts replies through OnExchange, runs a step and reads the results back. Image positions are
// flash addresses less the first writable address, 0xA000 on SectorMap30. A missing or cut reply
// leads to at most three sends, while a whole reply with a failing status or wrong echo ends the
// step at once.
constexpr uint32_t kLpc1768 = 0x26013F37;  // SectorMap30, extended commands
constexpr uint32_t kLpc1766 = 0x26013F33;  // SectorMap22

struct StepRecord final : IStepReport {
    void LogStep(const std::string& text) override { Events.push_back(text); }
    void ProgressStep() override { Events.push_back("progress"); }
    void WarnBlockOnlyFF() override { Events.push_back("warn FF"); }
    int Count(const std::string& text) const {
        return static_cast<int>(std::count(Events.begin(), Events.end(), text));
    }
    std::vector<std::string> Events;
};

// A job image on SectorMap30 (first writable sector 10) holding size bytes of value fill.
JobImage MakeImage(uint32_t size, uint8_t fill = 0x11, uint32_t partId = kLpc1768) {
    JobImage image;
    // The buffer spans the whole flash whatever the size, so a slice behind the image can still be
    // read and yields zeros. size must not exceed kFlashSize, or the fill runs past the end.
    image.Buffer.assign(kFlashSize, 0);
    std::fill_n(image.Buffer.begin(), size, fill);
    image.ImageSize = size;
    image.LoaderVersion.PartId = partId;
    const MapChoice choice = ChooseSectorMap(image.LoaderVersion);
    image.Map = choice.Map;
    image.FirstSector = choice.FirstSector;
    image.LastSector = choice.LastSector;
    return image;
}

// GoogleTest builds a new fixture for each test, so counters start at zero and events empty. steps
// is declared last because it is built from the four members above it.
class SectorStepsTest : public ::testing::Test {
  protected:
    JobImage image = MakeImage(100000);
    JobCounters counters;
    FakeBootLoader device{SectorMap30};
    StepRecord report;
    SectorSteps steps{image, counters, device, report};
};

// Sector 16 starts at 0x10000, so its slice begins at 65536 - 40960 = 24576. Sector 29 ends at
// 0x80000, which gives 524288 - 40960 = 483328.
TEST_F(SectorStepsTest, SlicesFollowTheAddressRuleOfSectorMap30) {
    EXPECT_EQ(steps.SlicePosition(10), 0u);
    EXPECT_EQ(steps.SectorLength(10), 4096u);
    EXPECT_EQ(steps.SlicePosition(16), 24576u);
    EXPECT_EQ(steps.SectorLength(16), 32768u);
    EXPECT_EQ(steps.SlicePosition(29) + steps.SectorLength(29), 483328u);
}

TEST_F(SectorStepsTest, SectorHasDataIsFalseOnceTheImageIsUsedUp) {
    EXPECT_TRUE(steps.SectorHasData(12));
    counters.BytesConsumed = image.ImageSize;
    EXPECT_FALSE(steps.SectorHasData(12));
}

TEST_F(SectorStepsTest, SectorHasDataLooksForAnyByteOtherThanFF) {
    std::fill_n(image.Buffer.begin(), 8192, uint8_t{0xFF});
    EXPECT_FALSE(steps.SectorHasData(10));
    EXPECT_FALSE(steps.SectorHasData(11));
    // This is the last byte of sector 10's slice, so a scan that stopped a byte early would still
    // answer false.
    image.Buffer[4095] = 0xFE;
    EXPECT_TRUE(steps.SectorHasData(10));
    // Behind the image the buffer is zero, which counts as data.
    EXPECT_TRUE(steps.SectorHasData(29));
}

// An erase has no payload, so Size equals HeaderSize. LastStatus starts at 0, which means the 128
// at the end was taken from the reply.
TEST_F(SectorStepsTest, EraseSendsOneExactRequestAndLogsOk) {
    ASSERT_TRUE(steps.EraseSector(12));
    ASSERT_EQ(device.Requests.size(), 1u);
    const SeenRequest& r = device.Requests[0];
    EXPECT_EQ(r.Header.Size, 14);
    EXPECT_EQ(r.Header.HeaderSize, 14);
    EXPECT_EQ(r.Header.Code, cmdEraseSectorEx);
    EXPECT_EQ(r.Header.Sector, 12);
    EXPECT_EQ(r.Header.Address, 0u);
    EXPECT_TRUE(r.ChecksumOk);
    EXPECT_EQ(device.LastTimeoutMs, 1000);
    EXPECT_EQ(report.Events,
              (std::vector<std::string>{"Стираем сектор 12...", "Стирание сектора 12: OK"}));
    EXPECT_EQ(counters.LastStatus, 128);
}

// Resends leave no trace in Log: an erase answered at the third send logs the same lines as one
// answered at the first.
struct EraseCase {
    const char* Name;
    std::vector<Reaction> Reactions;  // per send; Good after the list
    bool Ok;
    int Sends;
    int32_t LastStatus;  // counters start at 128
    std::vector<std::string> Log;
};

TEST_F(SectorStepsTest, EraseOutcomes) {
    const std::vector<EraseCase> cases = {
        {"protected",
         {{Reaction::Status, 131}},
         true,
         1,
         131,
         {"Стираем сектор 12...", "Сектор защищен от стирания", "Стирание сектора 12: OK"}},
        {"refused 133",
         {{Reaction::Status, 133}},
         false,
         1,
         133,
         {"Стираем сектор 12...", "Стирание сектора 12: Ошибка!"}},
        {"locked",
         {{Reaction::Status, 138}},
         false,
         1,
         138,
         {"Стираем сектор 12...", "Стирание сектора 12: Ошибка!"}},
        {"wrong sector echo, no resend",
         {{Reaction::EchoSector, 13}},
         false,
         1,
         128,
         {"Стираем сектор 12...", "Стирание сектора 12: Ошибка!"}},
        {"a reply stating more than came is not whole: resent",
         {{Reaction::BadSize, 15}},
         true,
         2,
         128,
         {"Стираем сектор 12...", "Стирание сектора 12: OK"}},
        {"13-byte reply is resent",
         {{Reaction::Short, 13}},
         true,
         2,
         128,
         {"Стираем сектор 12...", "Стирание сектора 12: OK"}},
        {"three silent attempts",
         {{Reaction::NoReply}, {Reaction::SendFails}, {Reaction::Short, 13}},
         false,
         3,
         128,
         {"Стираем сектор 12...", "Стирание сектора 12: Ошибка!"}},
        {"third attempt answers",
         {{Reaction::NoReply}, {Reaction::NoReply}},
         true,
         3,
         128,
         {"Стираем сектор 12...", "Стирание сектора 12: OK"}},
    };
    for (const EraseCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one fixture, so without this reset the exact counts and logs would
        // include the case before.
        device.Requests.clear();
        report.Events.clear();
        counters.LastStatus = 128;
        // exchange indexes the reactions, so it has to count from 0 again in each case. The
        // handler refers to c and is valid for this pass only.
        device.OnExchange = [&c](const SeenRequest&, int exchange) {
            return exchange < static_cast<int>(c.Reactions.size())
                       ? c.Reactions[static_cast<size_t>(exchange)]
                       : Reaction{};
        };
        EXPECT_EQ(steps.EraseSector(12), c.Ok);
        EXPECT_EQ(static_cast<int>(device.Requests.size()), c.Sends);
        EXPECT_EQ(counters.LastStatus, c.LastStatus);
        EXPECT_EQ(report.Events, c.Log);
    }
}

TEST_F(SectorStepsTest, WriteSendsEveryBlockOfTheSliceAndCountsThem) {
    counters.BytesConsumed = 24576;  // sectors 10 to 15 done
    for (size_t i = 0; i < 32768; ++i) {
        image.Buffer[24576 + i] = static_cast<uint8_t>(i * 7 + 3);
    }
    ASSERT_TRUE(steps.WriteSector(16));
    ASSERT_EQ(device.Requests.size(), 64u);
    for (uint32_t i = 0; i < 64; ++i) {
        SCOPED_TRACE(i);
        const SeenRequest& r = device.Requests[i];
        EXPECT_EQ(r.Header.Size, 526);
        EXPECT_EQ(r.Header.Code, cmdWriteBlockEx);
        EXPECT_EQ(r.Header.Sector, 16);
        // Address is the place in flash, while the payload comes from the image position: block 1
        // goes to 0x10200 and holds the bytes from 25088 on.
        EXPECT_EQ(r.Header.Address, 0x10000u + 512 * i);
        EXPECT_TRUE(r.ChecksumOk);
        EXPECT_TRUE(
            std::equal(r.Payload.begin(), r.Payload.end(), image.Buffer.begin() + 24576 + 512 * i));
    }
    EXPECT_EQ(counters.BytesConsumed, 24576u + 32768u);
    EXPECT_EQ(counters.DoneBlocks, 64);
    EXPECT_EQ(report.Count("progress"), 64);
    // The list is an opening line, 64 pairs of block line and progress, and a closing line, 130
    // entries in all. No block is all 0xFF, so no warning shifts these places.
    EXPECT_EQ(report.Events.front(), "Запись сектора 16:");
    EXPECT_EQ(report.Events[1], "  Часть 0 из 64");
    EXPECT_EQ(report.Events[report.Events.size() - 3], "  Часть 63 из 64");
    EXPECT_EQ(report.Events.back(), "Сектор 16 записан");
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(report.Count("  Часть " + std::to_string(i) + " из 64"), 1);
    }
}

// A failed step still uses up the sector's 32768 bytes, while DoneBlocks counts only blocks 0 to
// 4. The error line gives the reply's size, header size, status, sector and address, here 65536 +
// 5 * 512 = 68096.
TEST_F(SectorStepsTest, BlockFiveFailingStillCountsTheWholeSectorAsConsumed) {
    device.OnExchange = [](const SeenRequest&, int exchange) {
        return exchange == 5 ? Reaction{Reaction::Status, 133} : Reaction{};
    };
    EXPECT_FALSE(steps.WriteSector(16));
    EXPECT_EQ(counters.BytesConsumed, 32768u);
    EXPECT_EQ(counters.DoneBlocks, 5);
    EXPECT_EQ(counters.LastStatus, 133);
    EXPECT_EQ(device.Requests.size(), 6u);
    EXPECT_EQ(report.Events.back(), "Ошибка при записи сектора 16 (14, 14, 133, 16, 68096)");
}

// Block 0 of sector 10 is at 0xA000, so an echo of 0xA400 does not match. The line prints the
// reply as received, although its status 128 never reaches the counters.
TEST_F(SectorStepsTest, WrongAddressEchoFailsAtOnceAndTheLineShowsTheEcho) {
    device.OnExchange = [](const SeenRequest&, int) {
        return Reaction{Reaction::EchoAddress, 0x0A400};
    };
    EXPECT_FALSE(steps.WriteSector(10));
    EXPECT_EQ(device.Requests.size(), 1u);
    EXPECT_EQ(counters.LastStatus, 0);  // no reply passed the checks
    EXPECT_EQ(report.Events.back(), "Ошибка при записи сектора 10 (14, 14, 128, 10, 41984)");
}

TEST_F(SectorStepsTest, AllSendsFailingShowFiveZeros) {
    device.OnExchange = [](const SeenRequest&, int) { return Reaction{Reaction::SendFails}; };
    EXPECT_FALSE(steps.WriteSector(10));
    EXPECT_EQ(device.Requests.size(), 3u);
    EXPECT_EQ(report.Events.back(), "Ошибка при записи сектора 10 (0, 0, 0, 0, 0)");
}

// Block 0 takes three sends and the other seven blocks one each, ten in all. Equal addresses in
// requests 0 and 2 show that the same block was repeated.
TEST_F(SectorStepsTest, ShortReplyIsResentUpToThreeTimes) {
    device.OnExchange = [](const SeenRequest&, int exchange) {
        return exchange < 2 ? Reaction{Reaction::Short, 13} : Reaction{};
    };
    EXPECT_TRUE(steps.WriteSector(10));
    EXPECT_EQ(device.Requests.size(), 2u + 8u);
    EXPECT_EQ(device.Requests[0].Header.Address, device.Requests[2].Header.Address);

    device.Requests.clear();
    device.OnExchange = [](const SeenRequest&, int) { return Reaction{Reaction::Short, 13}; };
    EXPECT_FALSE(steps.WriteSector(11));
    EXPECT_EQ(device.Requests.size(), 3u);
    // The record holds what the last receive left: 13 bytes and a zero.
    EXPECT_EQ(report.Events.back(), "Ошибка при записи сектора 11 (14, 14, 128, 11, 45056)");
}

// Status 131 does not stop the sector: its 4096 / 512 = 8 blocks are all sent and counted as done,
// and the log and LastStatus tell of the protection.
TEST_F(SectorStepsTest, ProtectedBlocksSucceedWithALinePerBlock) {
    device.OnExchange = [](const SeenRequest&, int) { return Reaction{Reaction::Status, 131}; };
    EXPECT_TRUE(steps.WriteSector(10));
    EXPECT_EQ(report.Count("Сектор защищен от записи"), 8);
    EXPECT_EQ(counters.LastStatus, 131);
    EXPECT_EQ(counters.DoneBlocks, 8);
}

TEST_F(SectorStepsTest, ABlockOfOnlyFFWarnsAndIsStillSent) {
    std::fill_n(image.Buffer.begin() + 1024, 512, uint8_t{0xFF});  // block 2 of sector 10
    std::fill_n(image.Buffer.begin() + 1536, 512, uint8_t{0xFF});  // block 3 but one byte
    image.Buffer[1536 + 300] = 0x00;
    EXPECT_TRUE(steps.WriteSector(10));
    EXPECT_EQ(report.Count("warn FF"), 1);
    const auto warn = std::find(report.Events.begin(), report.Events.end(), "warn FF");
    EXPECT_EQ(*(warn - 1), "  Часть 2 из 8");
    EXPECT_EQ(device.Requests.size(), 8u);
    EXPECT_TRUE(std::all_of(device.Requests[2].Payload.begin(), device.Requests[2].Payload.end(),
                            [](uint8_t b) { return b == 0xFF; }));
}

struct CommandCase {
    uint32_t PartId;
    const char* Family;
    uint16_t Number;
    uint16_t Erase;
    uint16_t Write;
};

// The LPC1766 with ZELT changes to the extended pair at 105, and the lower-case family does not,
// so case matters. The LPC1768 gets the extended pair even at 0, and part id 0 with MUVO the plain
// one even at 200.
TEST(SectorStepsCommands, PairFollowsPartFamilyAndLoaderVersion) {
    const CommandCase cases[] = {
        {kLpc1766, "ZELT", 104, cmdEraseSector, cmdWriteBlock},
        {kLpc1766, "ZELT", 105, cmdEraseSectorEx, cmdWriteBlockEx},
        {kLpc1766, "zelt", 105, cmdEraseSector, cmdWriteBlock},
        {kLpc1768, "TAVI", 0, cmdEraseSectorEx, cmdWriteBlockEx},
        {0, "MUVO", 200, cmdEraseSector, cmdWriteBlock},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(std::string(c.Family) + " " + std::to_string(c.Number));
        // MakeImage picks the map before the family and number are set below, so neither affects
        // it here. The device then has to be built on that same map.
        JobImage image = MakeImage(4096, 0x22, c.PartId);
        image.ImageFamily = c.Family;
        image.LoaderVersion.Number = c.Number;
        JobCounters counters;
        FakeBootLoader device(*image.Map);
        StepRecord report;
        SectorSteps steps(image, counters, device, report);
        const auto sector = static_cast<uint16_t>(image.FirstSector);
        ASSERT_TRUE(steps.EraseSector(sector) && steps.WriteSector(sector));
        EXPECT_EQ(device.Requests.front().Header.Code, c.Erase);
        EXPECT_EQ(device.Requests.back().Header.Code, c.Write);
    }
}

// Nothing is written, yet the counters move on by the whole sector, as a write would move them.
// Progress is reported once, whereas WriteSector reports it for each block.
TEST_F(SectorStepsTest, EraseOnlySectorErasesCountsAndSendsNoBlock) {
    EXPECT_TRUE(steps.EraseOnlySector(11));
    EXPECT_EQ(device.Requests.size(), 1u);
    EXPECT_EQ(device.CountCode(cmdEraseSectorEx), 1);
    EXPECT_EQ(counters.BytesConsumed, 4096u);
    EXPECT_EQ(counters.DoneBlocks, 8);
    EXPECT_EQ(report.Events, (std::vector<std::string>{
                                 "Сектор 11 содержит только FF. Только стираем.",
                                 "Стираем сектор 11...", "Стирание сектора 11: OK", "progress"}));
}

// The steps see the image by reference, so clearing the map after they were built still takes
// effect.
TEST_F(SectorStepsTest, NoMapIsAnError) {
    image.Map = nullptr;
    EXPECT_THROW(steps.SectorLength(0), std::runtime_error);
}

}  // namespace
}  // namespace korvalin::test
