// The current image and where it comes from: the embedded image, the file selector rule, the
// open button with its recent list, and rejected files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "form/image_source.h"
#include "image/checksum.h"
#include "tests/form/form_fixture.h"

namespace korvalin::test {
namespace {

// Checks where the window's model gets its current firmware image, either bound into the program
// at start or picked with the open button, and what survives when a candidate is refused. The
// model tests build a FormModelFixture, call Start with options and perhaps a container, then read
// form.State() for what is shown and form.Image for what is held. A path must be queued in
// fixture.Host.FileAnswers before btnFwOpenClick, because the scripted dialog takes its answer
// from the front of that queue and treats an empty queue as a cancel. The zero inside this payload
// would expose a copy that stops at a zero byte.
const std::vector<uint8_t> kPayload = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0xFF};

// The payload is the container's last part, so back() of the result is the payload's 0xFF and can
// be damaged without touching the label or the date.
std::vector<uint8_t> EmbeddedContainer() {
    return MakeContainer("TAVI-2.19", "09.10.2012 18:02:35", kPayload);
}

// The embedded image wins for one pair only, true and false. A true second flag overrides it, and
// with a false first flag the answer is File whatever the second says.
TEST(ImageSource, RuleTable) {
    EXPECT_EQ(ChooseImageSource(true, false), ImageSource::Embedded);
    EXPECT_EQ(ChooseImageSource(true, true), ImageSource::File);
    EXPECT_EQ(ChooseImageSource(false, false), ImageSource::File);
    EXPECT_EQ(ChooseImageSource(false, true), ImageSource::File);
}

// The container is loaded and shown even with "externfirmware" given. The family is the label's
// part before the dash, so "TAVI-2.19" gives "TAVI".
TEST(ImageSource, AnAcceptedEmbeddedImageIsCurrentAndShown) {
    FormModelFixture fixture;
    MainFormModel& form = fixture.Start({"externfirmware"}, EmbeddedContainer());
    EXPECT_EQ(form.State().ImageVersion, "TAVI-2.19");
    EXPECT_EQ(form.State().ImageDate, "09.10.2012 18:02:35");
    EXPECT_EQ(form.Image.ImageData, kPayload);
    EXPECT_EQ(form.Image.ImageVersion.Family, "TAVI");
}

// A bound image the window cannot use is said in the log with why, in the operator's words; the
// selector is there to choose a file instead.
TEST(ImageSource, AnUnusableEmbeddedImageIsLoggedWithItsReason) {
    std::vector<uint8_t> damaged = EmbeddedContainer();
    // Turns the final 0xFF into 0xFE, which lowers the sum of the bytes by one while the length,
    // label and date stay well formed.
    damaged.back() ^= 0x01u;  // the checksum no longer matches
    FormModelFixture fixture;
    MainFormModel& form = fixture.Start({}, damaged);
    EXPECT_FALSE(form.HasEmbeddedImage);
    EXPECT_TRUE(form.State().FileSelectorShown);
    // Looks for the whole line anywhere in the start log, so other lines logged at start do not
    // matter but the wording must match exactly.
    EXPECT_NE(std::find(fixture.StartLog.begin(), fixture.StartLog.end(),
                        "Образ прошивки, привязанный к программе, не используется: записанная "
                        "контрольная сумма не совпадает с суммой байтов"),
              fixture.StartLog.end());
}

TEST(ImageSource, WithoutAnImageTheLabelsShowDashes) {
    FormModelFixture fixture;
    MainFormModel& form = fixture.Start();
    EXPECT_EQ(form.State().ImageVersion, "------");
    EXPECT_EQ(form.State().ImageDate, "------");
}

TEST(OpenButton, AnAcceptedFileBecomesCurrentAndJoinsTheRecentList) {
    FormModelFixture fixture;
    MainFormModel& form = fixture.Start();
    // No date block: the version label comes from the file while the date label must fall back to
    // the dashes.
    fixture.Dir.Write("a.bin", MakeContainer("ZELT-9.13as", std::nullopt, kPayload));
    fixture.Host.FileAnswers.push_back(fixture.Dir.File("a.bin"));
    form.btnFwOpenClick();
    // Stops the test here if no dialog was run, since the next line indexes the first entry.
    ASSERT_EQ(fixture.Host.FileDialogs.size(), 1U);
    EXPECT_EQ(fixture.Host.FileDialogs[0], FileDialogKind::OpenImage);
    EXPECT_TRUE(fixture.Host.Messages.empty());
    EXPECT_EQ(form.State().ImageVersion, "ZELT-9.13as");
    EXPECT_EQ(form.State().ImageDate, "------");
    EXPECT_EQ(form.Image.ImageData, kPayload);
    EXPECT_EQ(form.State().ImagePath, fixture.Dir.File("a.bin"));
    EXPECT_EQ(form.State().RecentFiles, std::vector<std::string>{fixture.Dir.File("a.bin")});
}

TEST(OpenButton, AContainerLongerThanAnyWritableImageIsRefusedUnread) {
    // A valid container of 64 MiB, sparse: its checksum covers no byte (64 MiB mod 65536 is 0).
    constexpr uint32_t kLength = 64U * 1024U * 1024U;
    const std::string label = "TAVI-2.19";
    // The fixed part is 8 bytes and the label follows it, so the header is 8 + 9 = 17 bytes. Byte
    // 7 is left at zero.
    std::vector<uint8_t> header(8 + label.size(), 0);
    for (size_t i = 0; i < 4; ++i) {
        // The length is stored low byte first: 64 MiB is 0x04000000, so bytes 0 to 3 become 00 00
        // 00 04.
        header[i] = static_cast<uint8_t>((kLength >> (8 * i)) & 0xFF);
    }
    header[6] = static_cast<uint8_t>(label.size());
    std::copy(label.begin(), label.end(), header.begin() + 8);
    // A length of zero sums no bytes, so it does not matter that the checksum field itself is
    // still unfilled here.
    const uint16_t checksum = PacketChecksum(header.data(), 0);
    header[4] = static_cast<uint8_t>(checksum & 0xFF);
    header[5] = static_cast<uint8_t>(checksum >> 8);
    FormModelFixture fixture;
    MainFormModel& form = fixture.Start();
    fixture.Dir.Write("huge.eraw", header);
    // Grows the 17-byte file to the length its header declares, so that the two agree and size is
    // the only ground for refusal.
    std::filesystem::resize_file(fixture.Dir.File("huge.eraw"), kLength);
    fixture.Host.FileAnswers.push_back(fixture.Dir.File("huge.eraw"));
    form.btnFwOpenClick();
    ASSERT_EQ(fixture.Host.Messages.size(), 1U);
    EXPECT_EQ(fixture.Host.Messages[0].Text, "Не корректный файл прошивки");
    // Start was given no container, so the image is empty beforehand and the refused file must
    // leave it so.
    EXPECT_TRUE(form.Image.ImageData.empty());
}

TEST(OpenButton, RecentListKeepsOneEntryPerExactPathAndNeverMovesOne) {
    FormModelFixture fixture;
    MainFormModel& form = fixture.Start();
    for (const char* name : {"Image.eraw", "image.eraw", "other.eraw"}) {
        fixture.Dir.Write(name, MakeContainer("MUVO-1.5", std::nullopt, kPayload));
    }
    const std::string upper = fixture.Dir.File("Image.eraw");
    const std::string lower = fixture.Dir.File("image.eraw");
    const std::string other = fixture.Dir.File("other.eraw");
    // The list grows at the front: upper, then no change for the repeat, then lower before upper,
    // then other before both. The last upper is already listed and stays at the end.
    for (const std::string& path : {upper, upper, lower, other, upper}) {
        fixture.Host.FileAnswers.push_back(path);
        form.btnFwOpenClick();
    }
    EXPECT_EQ(form.State().RecentFiles, (std::vector<std::string>{other, lower, upper}));
    // The current path follows the last file opened even when the recent list did not change.
    EXPECT_EQ(form.State().ImagePath, upper);
    EXPECT_TRUE(fixture.Host.Messages.empty());
}

TEST(OpenButton, ARejectedFileLeavesThePreviousImageAndPathInPlace) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        // The family and suffix expected in form.Image after the refusal; the good file opened
        // first sets them to "ZELT" and "as".
        std::string FamilyAfter;
        std::string SuffixAfter;
    };
    std::vector<uint8_t> badChecksum = MakeContainer("DORN-3.1", "01.01.2020 00:00:00", {1});
    // The label starts at byte 8, so byte 12 is the dash of "DORN-3.1". The family is still
    // expected to be "ZELT", so the checksum has to be tested before the label is parsed.
    badChecksum[12] ^= 0x40U;
    std::vector<uint8_t> longer = MakeContainer("DORN-3.1", std::nullopt, {1});
    // The added byte is zero and changes no sum, so it is the length that gives this file away: it
    // is one byte more than the header declares.
    longer.push_back(0);
    const Case cases[] = {
        {"checksum", badChecksum, "ZELT", "as"},
        {"trailing byte", longer, "ZELT", "as"},
        {"not a container", {'h', 'e', 'l', 'l', 'o'}, "ZELT", "as"},
        {"empty file", {}, "ZELT", "as"},
        // A label without a dash: the family is already replaced, nothing else.
        {"label", MakeContainer("9.13", std::nullopt, {1}), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new fixture for each case keeps messages, queued answers and recent files of one case
        // out of the next.
        FormModelFixture fixture;
        MainFormModel& form = fixture.Start();
        fixture.Dir.Write("good.eraw", MakeContainer("ZELT-9.13as", "26.10.2010", kPayload));
        fixture.Dir.Write("bad.eraw", c.Bytes);
        fixture.Host.FileAnswers.push_back(fixture.Dir.File("good.eraw"));
        form.btnFwOpenClick();
        fixture.Host.FileAnswers.push_back(fixture.Dir.File("bad.eraw"));
        form.btnFwOpenClick();

        // Exactly one box: the good file must raise none and the bad one must raise one.
        ASSERT_EQ(fixture.Host.Messages.size(), 1U);
        EXPECT_EQ(fixture.Host.Messages[0].Text, "Не корректный файл прошивки");
        EXPECT_EQ(fixture.Host.Messages[0].Icon, MessageIcon::Critical);
        EXPECT_EQ(form.State().ImagePath, fixture.Dir.File("good.eraw"));
        EXPECT_EQ(form.State().RecentFiles,
                  std::vector<std::string>{fixture.Dir.File("good.eraw")});
        // The shown version stays that of the good file in every case, even for the bad label,
        // where the parsed version in form.Image is expected to end up empty.
        EXPECT_EQ(form.State().ImageVersion, "ZELT-9.13as");
        EXPECT_EQ(form.State().ImageDate, "26.10.2010");
        EXPECT_EQ(form.Image.ImageDate, "26.10.2010");
        EXPECT_EQ(form.Image.ImageData, kPayload);
        EXPECT_EQ(form.Image.ImageVersion.Family, c.FamilyAfter);
        EXPECT_EQ(form.Image.ImageVersion.Suffix, c.SuffixAfter);
    }
}

// The cancel comes first, so that the empty message list can be checked before the missing file
// adds its one box.
TEST(OpenButton, AMissingFileIsRefusedAndACancelledDialogChangesNothing) {
    FormModelFixture fixture;
    MainFormModel& form = fixture.Start();
    fixture.Host.FileAnswers.push_back(std::nullopt);
    form.btnFwOpenClick();
    EXPECT_TRUE(fixture.Host.Messages.empty());
    fixture.Host.FileAnswers.push_back(fixture.Dir.File("none.eraw"));
    form.btnFwOpenClick();
    ASSERT_EQ(fixture.Host.Messages.size(), 1U);
    EXPECT_TRUE(form.State().ImagePath.empty());
    EXPECT_TRUE(form.State().RecentFiles.empty());
}

// The refusal takes the model's common message path: with boxes off, the same text lands on the
// line, with three tones.
TEST(OpenButton, WithNoMessagesARefusalGoesToTheMessageLine) {
    FormModelFixture fixture;
    MainFormModel& form = fixture.Start({"nomessages"});
    fixture.Host.FileAnswers.push_back(fixture.Dir.File("none.eraw"));
    form.btnFwOpenClick();
    EXPECT_TRUE(fixture.Host.Messages.empty());
    EXPECT_EQ(form.State().Message, "Не корректный файл прошивки");
    EXPECT_EQ(fixture.Host.Tones.size(), 3U);
}

// AddRecentPath returns true when it puts a path at the front and false when the same text is
// already listed. The comparison heeds letter case, so "/A" joins beside "/a".
TEST(RecentFiles, InsertionRule) {
    std::vector<std::string> list;
    EXPECT_TRUE(AddRecentPath(list, "/a"));
    EXPECT_TRUE(AddRecentPath(list, "/b"));
    EXPECT_FALSE(AddRecentPath(list, "/a"));
    EXPECT_TRUE(AddRecentPath(list, "/A"));
    EXPECT_EQ(list, (std::vector<std::string>{"/A", "/b", "/a"}));
}

}  // namespace
}  // namespace korvalin::test
