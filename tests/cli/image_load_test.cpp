// The image of a write: read and judged once, before any device is touched.
#include "cli/image_load.h"

#include <gtest/gtest.h>

#include "tests/cli/cli_fixtures.h"
#include "tests/image/container_samples.h"
#include "text/language.h"

namespace korvalin::cli {
namespace {

// Writes image files of chosen sizes into a scratch folder, loads each by path and checks the exit
// code and message that come back. The cases sit in one table that a single loop runs. Accepted
// images must also give back their version, and the payload of one is compared byte for byte with
// what was written. The expected messages are Russian, so the operator language is set before the
// first load.
TEST(ImageLoad, JudgesTheFileBeforeAnyDevice) {
    const ScopedOperatorLanguage russian(Language::Russian);
    test::ScratchDir dir;
    const std::string good = test::WriteImage(dir, "good.eraw", 6000);
    std::vector<uint8_t> broken = dir.Read("good.eraw");
    // Flipping one bit keeps the file's length, so only the checksum can give this file away.
    broken[30] ^= 0x01;
    dir.Write("broken.eraw", broken);
    // Larger than the largest flash: no device can take it, whatever it reports.
    test::WriteImage(dir, "huge.eraw", 0x80001);
    // 0x80000 bytes of payload must load, while the file above, one byte longer, must be refused:
    // the two pin the limit from both sides.
    test::WriteImage(dir, "largest.eraw", 0x80000);
    // Longer than any container a device could take: not read whole.
    dir.Write("enormous.eraw", std::vector<uint8_t>(0x80000 + kMaxHeaderLength + 1, 0));

    struct Case {
        const char* Name;
        std::string Path;
        ExitCode Code;
        std::string Said;
    };
    const Case cases[] = {
        {"valid", good, ExitCode::Ok, ""},
        {"largest flash", dir.Path("largest.eraw").string(), ExitCode::Ok, ""},
        {"checksum spoilt", dir.Path("broken.eraw").string(), ExitCode::BadImage,
         "Не корректный файл прошивки: " + dir.Path("broken.eraw").string() +
             ": записанная контрольная сумма не совпадает"},
        {"missing", dir.Path("none.eraw").string(), ExitCode::BadImage,
         "Не корректный файл прошивки: " + dir.Path("none.eraw").string() + ": "},
        {"larger than any flash", dir.Path("huge.eraw").string(), ExitCode::ImageRefused,
         "Прошивка больше памяти прибора"},
        {"longer than any container read", dir.Path("enormous.eraw").string(),
         ExitCode::ImageRefused, "Прошивка больше памяти прибора: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const LoadedImage loaded = LoadImageForWrite(c.Path);
        EXPECT_EQ(loaded.Code, c.Code);
        // Only the start is compared, because some rows end before the detail that follows, such
        // as the reason a missing file could not be opened.
        EXPECT_EQ(loaded.Message.substr(0, c.Said.size()), c.Said) << loaded.Message;
        if (c.Code == ExitCode::Ok) {
            EXPECT_EQ(FormatVersion(loaded.Image.ImageVersion), "TAVI-2.19");
        }
    }
    EXPECT_EQ(LoadImageForWrite(good).Image.ImageData, test::SamplePayload(6000));
}

}  // namespace
}  // namespace korvalin::cli
