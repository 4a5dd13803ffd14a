// Building rows: the start row's fields from a job's facts, the end row's result from the job's
// outcome, and the time stamps that order rows.
#include "history/history_row.h"

#include <gtest/gtest.h>

#include "tests/history/history_fixture.h"

namespace korvalin {
namespace {

TEST(HistoryRowTest, StartRowCarriesTheDeviceAndTheImage) {
    test::ScratchFolder folder;
    const CurrentImage image = test::SampleImage(5000);
    // facts holds a pointer to image, so image has to outlive it.
    JobFacts facts = test::SampleFacts(image);
    facts.Slot = "1-1.4";
    // The braces fill start time, station, program version, job id, operator and lot by position;
    // each has its own value, so two swapped fields would fail below.
    const JobStartRow row =
        BuildStartRow(facts, {"2026-12-16T06:00:00.000Z", "bench-7", "0.1.0",
                              "0d3f2a1c-5b6e-4f70-8a9b-0c1d2e3f4a5b", "Петров", "L-1"});
    EXPECT_EQ(row.JobId, "0d3f2a1c-5b6e-4f70-8a9b-0c1d2e3f4a5b");
    EXPECT_EQ(row.Operator, "Петров");
    EXPECT_EQ(row.Lot, "L-1");
    EXPECT_EQ(row.Slot, "1-1.4");
    EXPECT_EQ(row.StartedAt, "2026-12-16T06:00:00.000Z");
    EXPECT_EQ(row.Station, "bench-7");
    EXPECT_EQ(row.ProgramVersion, "0.1.0");
    EXPECT_EQ(row.Source, "window");
    EXPECT_EQ(row.Serial, "00123");
    EXPECT_EQ(row.DeviceFirmware, "TAVI-2.18");
    EXPECT_EQ(row.BootLoader, "TAVI-1.7");
    EXPECT_EQ(row.PartId, 0x2FF0F38u);
    EXPECT_FALSE(row.SectorMap.empty());
    EXPECT_EQ(row.ImageLabel, "TAVI-2.19");
    EXPECT_EQ(row.ImageDate, "09.10.2012 18:02:35");
    EXPECT_EQ(row.ImageLength, 5000u);
    // Built again with the same arguments because SampleImage moved its bytes into the parser. The
    // checksum is stored low byte first at offsets 4 and 5: 0x34 then 0x12 would read as 0x1234.
    std::vector<uint8_t> container = test::Container("TAVI-2.19", "09.10.2012 18:02:35", 5000);
    EXPECT_EQ(row.ImageChecksum, container[4] | (container[5] << 8));
    EXPECT_EQ(row.PayloadSha256,
              test::Sha256sumOf(folder, image.ImageData.data(), image.ImageData.size()));
}

TEST(HistoryRowTest, OnlyAWholeImageIsWritten) {
    struct Case {
        WriteResult Result;
        const char* Expected;
    };
    // Three of the four results share "failed", so the row's message has to tell them apart.
    const Case cases[] = {
        {WriteResult::Written, "written"},
        {WriteResult::ProtectedSectors, "failed"},
        {WriteResult::Locked, "failed"},
        {WriteResult::Failed, "failed"},
    };
    JobCounters counters;
    // Three different numbers, so a counter copied into the wrong field shows.
    counters.DoneBlocks = 42;
    counters.LastStatus = 131;
    counters.Retries = 3;
    for (const Case& c : cases) {
        WriteOutcome outcome;
        outcome.Result = c.Result;
        outcome.Text = "text of the outcome";
        const JobEndRow row = BuildEndRow(outcome, counters, 1.5, "2026-12-16T06:00:01.500Z");
        EXPECT_EQ(row.Result, c.Expected) << static_cast<int>(c.Result);
        EXPECT_EQ(row.Message, "text of the outcome");
        EXPECT_EQ(row.BlocksWritten, 42u);
        EXPECT_EQ(row.LastStatus, 131);
        EXPECT_EQ(row.Retries, 3u);
        // The duration is the caller's figure; BuildEndRow is given no start time to derive it
        // from.
        EXPECT_DOUBLE_EQ(row.Seconds, 1.5);
    }
    EXPECT_EQ(BuildRefusalRow("Прошивка больше памяти прибора", "t").Result, "refused");
    EXPECT_EQ(BuildInterruptedRow("окно программы закрыто", 2, "t").Result, "interrupted");
    // Ended by its front end: how far it got, when the front end knows.
    const JobEndRow interrupted = BuildInterruptedRow("interrupted again", 2, "t", counters);
    EXPECT_EQ(interrupted.Result, "interrupted");
    EXPECT_EQ(interrupted.BlocksWritten, 42u);
    EXPECT_EQ(interrupted.LastStatus, 131);
    EXPECT_EQ(interrupted.Retries, 3u);
}

TEST(HistoryRowTest, TimeStampsAreUtcWithMilliseconds) {
    // Zero milliseconds still print as .000: with a fixed width, comparing stamps as text orders
    // them by time.
    EXPECT_EQ(UtcTimestamp(0), "1970-01-01T00:00:00.000Z");
    // 1797403352123 ms is 20803 whole days, 24152 s and 123 ms; 24152 s is 6 h 42 min 32 s.
    EXPECT_EQ(UtcTimestamp(1797403352123), "2026-12-16T06:42:32.123Z");
}

}  // namespace
}  // namespace korvalin
