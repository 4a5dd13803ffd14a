// Tests of the flashing job's body, run on the test thread with every hand-over made at once.
#include "flash/write_firmware.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fake_boot_loader.h"
#include "fake_main_thread.h"
#include "flash/job_text.h"
#include "link/packet.h"
#include "recording_feed.h"
#include "tests/support/virtual_clock.h"

namespace korvalin::test {
namespace {

// Runs the flashing job against a scripted boot loader and compares its log, progress, requests
// and final flash content with exact expectations. JobBench ties the parts together: SetFirmware
// gives the job an image and the loader version that selects the sector map, Execute then walks
// the sectors on the calling thread, and the tests read the outcome from the feed, the device and
// the job itself. A non-empty image has to be set before Execute, since a job without one has no
// map and ends through its error path.
constexpr uint32_t kLpc1768 = 0x26013F37;  // SectorMap30
constexpr uint32_t kLpc1766 = 0x26013F33;  // SectorMap22

struct ProbeError : std::runtime_error {
    ProbeError() : std::runtime_error("probe") {}
};

TFirmwareVersion Loader(uint32_t partId, const char* suffix = "") {
    TFirmwareVersion v;
    v.Family = "BOOT";
    v.Suffix = suffix;
    v.Number = 105;
    v.PartId = partId;
    return v;
}

// One job on a scripted device; the device's flash holds 0x5A before the job.
struct JobBench {
    explicit JobBench(const TFirmwareVersion& loaderVersion)
        : loader(loaderVersion), device(*ChooseSectorMap(loaderVersion).Map) {
        // The constructor body runs after all members exist, so the hook may use clock although it
        // is declared after device. The hook captures this, so a bench must stay where it was
        // built; a copy would still advance the first one's clock.
        device.OnEachSend = [this] { clock.SleepMs(3); };
    }
    TWriteFirmware& Job() { return job; }
    void Run(const std::vector<uint8_t>& image) {
        // A failed ASSERT in a helper returns from the helper only. Execute is then skipped, but
        // the calling test carries on with its own checks.
        ASSERT_TRUE(job.SetFirmware(image.data(), static_cast<uint32_t>(image.size()), loader,
                                    TFirmwareVersion{}));
        job.Execute();
    }
    // The log lines without their time prefix.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const std::string& line : feed.Lines) {
            // Cuts at the first ") " instead of at a fixed column, because the time prefix grows
            // beyond five digits for long runs. A later ") " inside the text stays untouched.
            texts.push_back(line.substr(line.find(") ") + 2));
        }
        return texts;
    }

    TFirmwareVersion loader;
    FakeBootLoader device;
    RecordingFeed feed;
    InlineMainThread mainThread;
    VirtualClock clock;
    // Declared last because it is built from the members above: they are constructed before it and
    // destroyed after it.
    TWriteFirmware job{{device, feed, mainThread, clock}, "ZELT"};
};

// The defaults matter beyond this test: with sector 0 as the first and no map, executing a job
// that never received an image starts at sector 0 and fails there.
TEST(WriteFirmwareSet, FreshJobHoldsNoImage) {
    JobBench bench(Loader(kLpc1768));
    EXPECT_EQ(bench.job.Image().FirstSector, 0);
    EXPECT_EQ(bench.job.Image().LastSector, 26);
    EXPECT_EQ(bench.job.Image().Map, nullptr);
    EXPECT_EQ(bench.job.LastStatus(), 0);
    EXPECT_FALSE(bench.job.Success());
}

struct MapCase {
    uint32_t PartId;
    const char* Suffix;
    const SectorMap* Map;
    int32_t First;
    int32_t Last;
};

// A known part id decides alone, so 0x26013F37 gives SectorMap30 even with the suffix "TR".
// Unknown ids such as 0 and 1 fall back to the suffix, which is compared with its case: "TR" gives
// SectorMap27, "tr" gives SectorMap28.
TEST(WriteFirmwareSet, ChoosesTheMapByPartThenSuffix) {
    const MapCase cases[] = {
        {0x26013F37, "TR", &SectorMap30, 10, 29},
        {0x25011723, "", &SectorMap22, 10, 21},
        {0, "PP", &SectorMap27, 4, 26},
        {0, "TR", &SectorMap27, 4, 26},
        {0, "", &SectorMap28, 4, 27},
        {0, "tr", &SectorMap28, 4, 27},
        {1, "PP", &SectorMap27, 4, 26},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.PartId) + " " + c.Suffix);
        JobBench bench(Loader(c.PartId, c.Suffix));
        // Ten bytes are enough, but the image can't be empty: an empty one would leave the map
        // unset.
        const std::vector<uint8_t> image(10, 1);
        ASSERT_TRUE(bench.job.SetFirmware(image.data(), 10, bench.loader, TFirmwareVersion{}));
        EXPECT_EQ(bench.job.Image().Map, c.Map);
        EXPECT_EQ(bench.job.Image().FirstSector, c.First);
        EXPECT_EQ(bench.job.Image().LastSector, c.Last);
    }
}

TEST(WriteFirmwareSet, CopiesTheImageAndZeroesTheRestOfTheBuffer) {
    JobBench bench(Loader(kLpc1768));
    std::vector<uint8_t> image(600, 0xAB);
    TFirmwareVersion loader = bench.loader;
    ASSERT_TRUE(bench.job.SetFirmware(image.data(), 600, loader, TFirmwareVersion{}));
    // Changes both sources after the call. The old values must still be found in the job, which
    // proves that it kept copies and not references to the caller's data.
    image.assign(600, 0xCD);
    loader.PartId = 0;
    const JobImage& held = bench.job.Image();
    ASSERT_EQ(held.Buffer.size(), 0x80000u);
    EXPECT_EQ(held.ImageSize, 600u);
    EXPECT_EQ(held.Buffer[599], 0xAB);
    EXPECT_TRUE(std::all_of(held.Buffer.begin() + 600, held.Buffer.end(),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(held.LoaderVersion.PartId, kLpc1768);
}

TEST(WriteFirmwareSet, EmptyImageChangesNothingAndOversizeIsRefused) {
    JobBench bench(Loader(kLpc1768));
    // An empty image counts as accepted, yet the job stays as it was built, without a map.
    EXPECT_TRUE(bench.job.SetFirmware(nullptr, 0, bench.loader, TFirmwareVersion{}));
    EXPECT_EQ(bench.job.Image().Map, nullptr);
    // One byte more than the 0x80000-byte buffer, the smallest size that can't be held. The
    // refusal must leave no trace, so size, buffer and sector range are checked afterwards.
    const std::vector<uint8_t> huge(0x80001, 1);
    EXPECT_FALSE(bench.job.SetFirmware(huge.data(), 0x80001, bench.loader, TFirmwareVersion{}));
    EXPECT_EQ(bench.job.Image().ImageSize, 0u);
    EXPECT_TRUE(bench.job.Image().Buffer.empty());
    EXPECT_EQ(bench.job.Image().LastSector, 26);
}

TEST(WriteFirmwareRun, SmallImageLogsItsLinesInOrder) {
    JobBench bench(Loader(kLpc1768));
    bench.Run(std::vector<uint8_t>(600, 0x42));
    std::vector<std::string> expected = {"Начало прошивки."};
    // Sectors 0 to 9 lie before the first writable sector of SectorMap30 and get one line each
    // without any request.
    for (int i = 0; i < 10; ++i) {
        expected.push_back(FormatText("Cектор %d только для чтения. Пропускаем.", i));
    }
    expected.insert(expected.end(), {"Перепрошивка сектора 10:", "Стираем сектор 10...",
                                     "Стирание сектора 10: OK", "Запись сектора 10:"});
    // A sector of 4096 bytes goes out in eight blocks of 512, numbered from 0. All eight are sent
    // although the image ends after 600 bytes, in the second block.
    for (int i = 0; i < 8; ++i) {
        expected.push_back(FormatText("  Часть %d из 8", i));
    }
    expected.push_back("Сектор 10 записан");
    // The image ends inside sector 10, so each later sector is announced and then passed over as
    // empty.
    for (int i = 11; i <= 29; ++i) {
        expected.push_back(FormatText("Перепрошивка сектора %d:", i));
        expected.push_back(FormatText("Сектор %d пустой. Пропускаем.", i));
    }
    expected.push_back("Прошивка завершена.");
    EXPECT_EQ(bench.Texts(), expected);
    // The first letter of the read-only line is the Latin C.
    EXPECT_EQ(bench.Texts()[1][0], 'C');
    EXPECT_TRUE(bench.job.Success());
    EXPECT_EQ(bench.job.LastStatus(), 128);
}

TEST(WriteFirmwareRun, LinesCarryTheMillisecondsSinceTheStart) {
    JobBench bench(Loader(kLpc1768));
    bench.Run(std::vector<uint8_t>(600, 0x42));
    // Each exchange takes 3 ms on the virtual clock: one erase, then eight blocks.
    EXPECT_EQ(bench.feed.Lines[0], "(00000) Начало прошивки.");
    EXPECT_EQ(bench.feed.Lines[13], "(00003) Стирание сектора 10: OK");
    EXPECT_EQ(bench.feed.Lines[23], "(00027) Сектор 10 записан");
    EXPECT_EQ(bench.feed.Lines.back(), "(00027) Прошивка завершена.");
}

TEST(WriteFirmwareRun, SixHundredBytesCountTheWholeRangeAndEndFull) {
    JobBench bench(Loader(kLpc1768));
    std::vector<uint8_t> image(600);
    for (size_t i = 0; i < image.size(); ++i) {
        // The bytes count upwards and wrap at 256, so a block written to the wrong place or with a
        // wrong offset shows up in the comparison.
        image[i] = static_cast<uint8_t>(i);
    }
    bench.Run(image);
    // The total covers the whole writable range, not the image: 483328 bytes / 512 = 944 blocks.
    // Eight are sent, and the 936 blocks of the empty sectors 11 to 29 are counted as done, which
    // lets the bar reach 100.
    EXPECT_EQ(bench.job.Counters().TotalBlocks, 944);
    EXPECT_EQ(bench.job.Counters().DoneBlocks, 944);
    EXPECT_EQ(bench.job.Counters().BytesConsumed, 4096u);
    ASSERT_FALSE(bench.feed.Percents.empty());
    // The first report follows the first block: 1 * 100 / 944 truncates to 0.
    EXPECT_EQ(bench.feed.Percents.front(), 0);
    EXPECT_EQ(bench.feed.Percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(bench.feed.Percents.begin(), bench.feed.Percents.end()));
    // Flash 0x0A000 to 0x0A257 hold the image, the rest of sector 10 the zeros behind it.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), bench.device.Flash.begin() + 0xA000));
    EXPECT_TRUE(std::all_of(bench.device.Flash.begin() + 0xA258,
                            bench.device.Flash.begin() + 0xB000, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(bench.device.Flash[0xB000], 0x5A);  // sector 11 untouched
    EXPECT_EQ(bench.device.CountCode(cmdEraseSectorEx), 1);
}

TEST(WriteFirmwareRun, AnFFSectorInsideTheImageIsErasedNotLeftStale) {
    JobBench bench(Loader(kLpc1768));
    // Two full sectors, 10 and 11. They hold nothing but 0xFF but belong to the image, so the old
    // 0x5A has to go, unlike in the sectors behind the image.
    std::vector<uint8_t> image(8192, 0xFF);
    bench.Run(image);
    EXPECT_TRUE(bench.job.Success());
    EXPECT_EQ(bench.device.CountCode(cmdEraseSectorEx), 2);
    // An erased sector already reads as 0xFF, so the erase alone gives the wanted content and no
    // block has to follow.
    EXPECT_EQ(bench.device.CountCode(cmdWriteBlockEx), 0);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), bench.device.Flash.begin() + 0xA000));
    EXPECT_EQ(bench.device.Flash[0xC000], 0x5A);  // sector 12 lies behind the image
    EXPECT_EQ(bench.job.Counters().BytesConsumed, 8192u);
    EXPECT_EQ(bench.job.Counters().TotalBlocks, 944);
    EXPECT_EQ(bench.job.Counters().DoneBlocks, 944);
    EXPECT_EQ(bench.feed.Percents.back(), 100);
    EXPECT_TRUE(bench.feed.Warnings.empty());
}

TEST(WriteFirmwareRun, AnImageOfOnlyFFOverTheWholeRangeErasesEverySector) {
    JobBench bench(Loader(kLpc1768));
    bench.Run(std::vector<uint8_t>(483328, 0xFF));
    EXPECT_TRUE(bench.job.Success());
    // Sectors 10 to 29 inclusive make 20 erases.
    EXPECT_EQ(bench.device.CountCode(cmdEraseSectorEx), 20);
    EXPECT_EQ(bench.device.CountCode(cmdWriteBlockEx), 0);
    EXPECT_TRUE(std::all_of(bench.device.Flash.begin() + 0xA000, bench.device.Flash.end(),
                            [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(bench.feed.Percents.back(), 100);
}

TEST(WriteFirmwareRun, EmptyImageSendsNothingAndEndsThroughTheErrorPath) {
    JobBench bench(Loader(kLpc1768));
    EXPECT_TRUE(bench.job.SetFirmware(nullptr, 0, bench.loader, TFirmwareVersion{}));
    bench.job.Execute();
    EXPECT_TRUE(bench.device.Requests.empty());
    const auto texts = bench.Texts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "Начало прошивки.");
    EXPECT_EQ(texts[1], "Перепрошивка сектора 0:");
    EXPECT_EQ(texts[2], "Сектор 0 пустой. Пропускаем.");
    // rfind with start position 0 can match only at the beginning, so this tests the prefix and
    // leaves the error's own text open.
    EXPECT_EQ(texts[3].rfind("Исключение при прошивке: ", 0), 0u);
    EXPECT_EQ(texts[4], "Прошивка завершена.");
    EXPECT_FALSE(bench.job.Success());
    // No request was sent, so 128 isn't a reply here: the run itself replaces the initial 0.
    // Success, not the status, tells that the job failed.
    EXPECT_EQ(bench.job.LastStatus(), 128);
}

TEST(WriteFirmwareRun, AnErrorFromTheFeedEndsTheJobThroughTheErrorPath) {
    JobBench bench(Loader(kLpc1768));
    // The exception leaves the feed in the middle of the sector walk. The job has to catch it, log
    // its what() text and still write the closing line.
    bench.feed.OnProgress = [](int32_t) { throw ProbeError(); };
    bench.Run(std::vector<uint8_t>(600, 0x42));
    const auto texts = bench.Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "Исключение при прошивке: probe");
    EXPECT_EQ(texts.back(), "Прошивка завершена.");
    EXPECT_FALSE(bench.job.Success());
    EXPECT_EQ(bench.device.CountCode(cmdWriteBlockEx), 1);  // ended at the first block's progress
}

// The warning is published in its place among the lines; the front end sounds its tone.
TEST(WriteFirmwareRun, ABlockOfOnlyFFWarnsOnceInItsPlaceAndIsSent) {
    JobBench bench(Loader(kLpc1768));
    std::vector<uint8_t> image(4096, 0x42);
    // Fills bytes 512 to 1023, exactly the second block of sector 10. The rest of the sector is
    // 0x42, so the sector as a whole isn't blank and all eight blocks are sent, this one included.
    std::fill_n(image.begin() + 512, 512, uint8_t{0xFF});
    bench.Run(image);
    const auto& events = bench.feed.Events;
    const std::string warning = "warning Block contain only FF";
    EXPECT_EQ(std::count(events.begin(), events.end(), warning), 1);
    const auto warned = std::find(events.begin(), events.end(), warning);
    ASSERT_NE(warned, events.end());
    // The check of warned[-1] below needs an element before the warning.
    ASSERT_NE(warned, events.begin());
    EXPECT_EQ(warned[-1].rfind("log ", 0), 0u);  // after the sector's lines, before its blocks
    EXPECT_EQ(bench.device.CountCode(cmdWriteBlockEx), 8);
    EXPECT_TRUE(bench.job.Success());
}

TEST(WriteFirmwareRun, ProgressWithoutBlocksRaisesDivisionByZero) {
    EXPECT_THROW(ProgressPercent(0, 0), DivisionByZero);
}

TEST(WriteFirmwareRun, AFailedEraseEndsTheJobAtOnce) {
    JobBench bench(Loader(0));  // SectorMap28, first writable sector 4
    // Answers each request with status 133, so the very first erase fails. The single recorded
    // request shows that neither a retry nor another sector follows.
    bench.device.OnExchange = [](const SeenRequest&, int) {
        return Reaction{Reaction::Status, 133};
    };
    bench.Run(std::vector<uint8_t>(50000, 0x42));
    EXPECT_FALSE(bench.job.Success());
    EXPECT_EQ(bench.job.LastStatus(), 133);
    ASSERT_EQ(bench.device.Requests.size(), 1u);
    EXPECT_EQ(bench.device.Requests[0].Header.Code, cmdEraseSectorEx);  // ZELT image, loader 1.05
    EXPECT_EQ(bench.device.Requests[0].Header.Sector, 4);
    const auto texts = bench.Texts();
    EXPECT_EQ(texts[texts.size() - 2], "Стирание сектора 4: Ошибка!");
    EXPECT_EQ(texts.back(), "Прошивка завершена.");
}

TEST(WriteFirmwareRun, AnImageLargerThanTheMapIsRefusedBeforeAnyErase) {
    JobBench bench(Loader(kLpc1766));  // SectorMap22: 221,184 writable bytes
    // 300000 bytes fit the job's 0x80000-byte buffer, so SetFirmware accepts them. The comparison
    // with the range of the map comes only in Execute, before the first request.
    bench.Run(std::vector<uint8_t>(300000, 0x42));
    EXPECT_FALSE(bench.job.Success());
    EXPECT_TRUE(bench.device.Requests.empty());
    EXPECT_EQ(bench.Texts(),
              (std::vector<std::string>{"Начало прошивки.", "Прошивка больше памяти прибора",
                                        "Прошивка завершена."}));
}

// Status 131 doesn't stop the walk and doesn't clear Success. Callers therefore can't read a
// complete write from Success alone; DescribeWriteOutcome also takes the list of protected
// sectors.
TEST(WriteFirmwareRun, ProtectedReplyLeavesStatus131AndSucceeds) {
    JobBench bench(Loader(kLpc1768));
    bench.device.OnExchange = [](const SeenRequest&, int) {
        return Reaction{Reaction::Status, 131};
    };
    bench.Run(std::vector<uint8_t>(600, 0x42));
    EXPECT_TRUE(bench.job.Success());
    EXPECT_EQ(bench.job.LastStatus(), 131);
}

// Random images with runs of 0xFF over a device that held something else: afterwards the
// device's flash from the first writable address equals the image over its whole length.
TEST(WriteFirmwareRun, DeviceHoldsTheImageForRandomImagesOnEveryMap) {
    const TFirmwareVersion loaders[] = {Loader(kLpc1768), Loader(kLpc1766), Loader(0, "PP"),
                                        Loader(0, "")};
    // The fixed seed repeats the same images on each run, so a failing size named in the trace can
    // be reproduced.
    std::minstd_rand random(20240611);
    for (const TFirmwareVersion& loader : loaders) {
        const MapChoice choice = ChooseSectorMap(loader);
        const uint32_t room = EndWritableAddress(choice) - FirstWritableAddress(choice);
        for (int round = 0; round < 12; ++round) {
            // Round 0 fills the writable range to its last byte. The other rounds take 1 to room
            // bytes, never 0, because an empty image ends in the error path.
            const uint32_t size = round == 0 ? room : 1 + static_cast<uint32_t>(random() % room);
            SCOPED_TRACE(std::string(choice.Map->Name) + " size " + std::to_string(size));
            std::vector<uint8_t> image(size);
            for (uint32_t i = 0; i < size;) {
                // Runs of up to 40000 bytes can cover whole sectors as well as single blocks,
                // which exercises both the erase-only path and blocks of only 0xFF. The min keeps
                // the last run inside the image.
                const uint32_t run =
                    std::min<uint32_t>(size - i, 1 + static_cast<uint32_t>(random() % 40000));
                const bool ff = random() % 2 == 0;
                for (uint32_t k = 0; k < run; ++k, ++i) {
                    image[i] = ff ? 0xFF : static_cast<uint8_t>(random());
                }
            }
            JobBench bench(loader);
            // A random old content replaces the usual 0x5A, so a sector that was wrongly skipped
            // would in general differ from the image.
            bench.device.Flash.assign(0x80000, static_cast<uint8_t>(random()));
            bench.Run(image);
            ASSERT_TRUE(bench.job.Success());
            EXPECT_TRUE(std::equal(image.begin(), image.end(),
                                   bench.device.Flash.begin() + FirstWritableAddress(choice)));
            EXPECT_EQ(bench.feed.Percents.back(), 100);
        }
    }
}

}  // namespace
}  // namespace korvalin::test
