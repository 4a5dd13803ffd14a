// The current image and where it comes from: the embedded image, the file selector rule, the
// open button with its recent list, and rejected files.
#include <gtest/gtest.h>

#include <filesystem>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "form/image_source.h"
#include "image/checksum.h"
#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

const std::vector<uint8_t> kPayload = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0xFF};

std::vector<uint8_t> EmbeddedContainer() {
    return MakeContainer("TAVI-2.19", "09.10.2012 18:02:35", kPayload);
}

std::vector<std::string> Items(QComboBox* combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i) {
        items.push_back(combo->itemText(i).toStdString());
    }
    return items;
}

TEST(ImageSource, RuleTable) {
    EXPECT_EQ(ChooseImageSource(true, false), ImageSource::Embedded);
    EXPECT_EQ(ChooseImageSource(true, true), ImageSource::File);
    EXPECT_EQ(ChooseImageSource(false, false), ImageSource::File);
    EXPECT_EQ(ChooseImageSource(false, true), ImageSource::File);
}

TEST(ImageSource, SelectorIsHiddenAndDisabledOnlyForAnAcceptedEmbeddedImageWithoutTheSwitch) {
    struct Case {
        const char* Name;
        std::optional<std::vector<uint8_t>> Embedded;
        std::vector<std::string> Arguments;
        bool HasEmbedded;
        bool SelectorShown;
    };
    std::vector<uint8_t> corrupt = EmbeddedContainer();
    corrupt[10] ^= 0x01U;
    const Case cases[] = {
        {"embedded", EmbeddedContainer(), {}, true, false},
        {"embedded and externfirmware", EmbeddedContainer(), {"externfirmware"}, true, true},
        {"none", std::nullopt, {}, false, true},
        {"none and externfirmware", std::nullopt, {"-externfirmware"}, false, true},
        {"empty resource", std::vector<uint8_t>{}, {}, false, true},
        {"rejected resource", corrupt, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FormFixture fixture;
        TMainForm& form = fixture.Start(c.Arguments, c.Embedded);
        EXPECT_EQ(form.Model().HasEmbeddedImage, c.HasEmbedded);
        EXPECT_EQ(form.edFWFile->isVisible(), c.SelectorShown);
        EXPECT_EQ(form.edFWFile->isEnabled(), c.SelectorShown);
        EXPECT_EQ(form.btnFwOpen->isVisible(), c.SelectorShown);
        EXPECT_EQ(form.btnFwOpen->isEnabled(), c.SelectorShown);
        EXPECT_TRUE(fixture.Dialogs.Messages.empty());
    }
}

TEST(ImageSource, AnAcceptedEmbeddedImageIsCurrentAndShown) {
    FormFixture fixture;
    TMainForm& form = fixture.Start({"externfirmware"}, EmbeddedContainer());
    EXPECT_EQ(form.lblFileVer->text(), QStringLiteral("TAVI-2.19"));
    EXPECT_EQ(form.lblFirmwDate->text(), QStringLiteral("09.10.2012 18:02:35"));
    EXPECT_EQ(form.Model().Image.ImageData, kPayload);
    EXPECT_EQ(form.Model().Image.ImageVersion.Family, "TAVI");
}

// A bound image the window cannot use is said in the log with why, in the operator's words; the
// selector is there to choose a file instead.
TEST(ImageSource, AnUnusableEmbeddedImageIsLoggedWithItsReason) {
    std::vector<uint8_t> damaged = EmbeddedContainer();
    damaged.back() ^= 0x01u;  // the checksum no longer matches
    FormFixture fixture;
    TMainForm& form = fixture.Start({}, damaged);
    EXPECT_FALSE(form.Model().HasEmbeddedImage);
    EXPECT_TRUE(form.edFWFile->isVisible());
    EXPECT_NE(fixture.StartLog.find("Образ прошивки, привязанный к программе, не используется: "
                                    "записанная контрольная сумма не совпадает с суммой байтов"),
              std::string::npos)
        << fixture.StartLog;
}

TEST(ImageSource, WithoutAnImageTheLabelsShowDashes) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    EXPECT_EQ(form.lblFileVer->text(), QStringLiteral("------"));
    EXPECT_EQ(form.lblFirmwDate->text(), QStringLiteral("------"));
}

TEST(OpenButton, AnAcceptedFileBecomesCurrentAndJoinsTheRecentList) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    fixture.Dir.Write("a.bin", MakeContainer("ZELT-9.13as", std::nullopt, kPayload));
    fixture.Dialogs.FileAnswers.push_back(QString::fromStdString(fixture.Dir.File("a.bin")));
    fixture.Click("btnFwOpen");
    ASSERT_EQ(fixture.Dialogs.FileDialogs.size(), 1U);
    EXPECT_EQ(fixture.Dialogs.FileDialogs[0].Name, QStringLiteral("OpenDialog"));
    EXPECT_TRUE(fixture.Dialogs.Messages.empty());
    EXPECT_EQ(form.lblFileVer->text(), QStringLiteral("ZELT-9.13as"));
    EXPECT_EQ(form.lblFirmwDate->text(), QStringLiteral("------"));
    EXPECT_EQ(form.Model().Image.ImageData, kPayload);
    EXPECT_EQ(form.edFWFile->currentText().toStdString(), fixture.Dir.File("a.bin"));
    EXPECT_EQ(Items(form.edFWFile), std::vector<std::string>{fixture.Dir.File("a.bin")});
}

TEST(OpenButton, AContainerLongerThanAnyWritableImageIsRefusedUnread) {
    // A valid container of 64 MiB, sparse: its checksum covers no byte (64 MiB mod 65536 is 0).
    constexpr uint32_t kLength = 64U * 1024U * 1024U;
    const std::string label = "TAVI-2.19";
    std::vector<uint8_t> header(8 + label.size(), 0);
    for (size_t i = 0; i < 4; ++i) {
        header[i] = static_cast<uint8_t>((kLength >> (8 * i)) & 0xFF);
    }
    header[6] = static_cast<uint8_t>(label.size());
    std::copy(label.begin(), label.end(), header.begin() + 8);
    const uint16_t checksum = PacketChecksum(header.data(), 0);
    header[4] = static_cast<uint8_t>(checksum & 0xFF);
    header[5] = static_cast<uint8_t>(checksum >> 8);
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    fixture.Dir.Write("huge.eraw", header);
    std::filesystem::resize_file(fixture.Dir.File("huge.eraw"), kLength);
    fixture.Dialogs.FileAnswers.push_back(QString::fromStdString(fixture.Dir.File("huge.eraw")));
    fixture.Click("btnFwOpen");
    ASSERT_EQ(fixture.Dialogs.Messages.size(), 1U);
    EXPECT_EQ(fixture.Dialogs.Messages[0].Text, QStringLiteral("Не корректный файл прошивки"));
    EXPECT_TRUE(form.Model().Image.ImageData.empty());
}

TEST(OpenButton, RecentListKeepsOneEntryPerExactPathAndNeverMovesOne) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    for (const char* name : {"Image.eraw", "image.eraw", "other.eraw"}) {
        fixture.Dir.Write(name, MakeContainer("MUVO-1.5", std::nullopt, kPayload));
    }
    const std::string upper = fixture.Dir.File("Image.eraw");
    const std::string lower = fixture.Dir.File("image.eraw");
    const std::string other = fixture.Dir.File("other.eraw");
    for (const std::string& path : {upper, upper, lower, other, upper}) {
        fixture.Dialogs.FileAnswers.push_back(QString::fromStdString(path));
        fixture.Click("btnFwOpen");
    }
    EXPECT_EQ(Items(form.edFWFile), (std::vector<std::string>{other, lower, upper}));
    EXPECT_EQ(form.edFWFile->currentText().toStdString(), upper);
    EXPECT_TRUE(fixture.Dialogs.Messages.empty());
}

TEST(OpenButton, ARejectedFileLeavesThePreviousImageAndPathInPlace) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        std::string FamilyAfter;
        std::string SuffixAfter;
    };
    std::vector<uint8_t> badChecksum = MakeContainer("DORN-3.1", "01.01.2020 00:00:00", {1});
    badChecksum[12] ^= 0x40U;
    std::vector<uint8_t> longer = MakeContainer("DORN-3.1", std::nullopt, {1});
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
        FormFixture fixture;
        TMainForm& form = fixture.Start();
        fixture.Dir.Write("good.eraw", MakeContainer("ZELT-9.13as", "26.10.2010", kPayload));
        fixture.Dir.Write("bad.eraw", c.Bytes);
        fixture.Dialogs.FileAnswers.push_back(
            QString::fromStdString(fixture.Dir.File("good.eraw")));
        fixture.Click("btnFwOpen");
        fixture.Dialogs.FileAnswers.push_back(QString::fromStdString(fixture.Dir.File("bad.eraw")));
        fixture.Click("btnFwOpen");

        ASSERT_EQ(fixture.Dialogs.Messages.size(), 1U);
        EXPECT_EQ(fixture.Dialogs.Messages[0].Text, QStringLiteral("Не корректный файл прошивки"));
        EXPECT_EQ(fixture.Dialogs.Messages[0].Icon, QMessageBox::Critical);
        EXPECT_EQ(form.edFWFile->currentText().toStdString(), fixture.Dir.File("good.eraw"));
        EXPECT_EQ(Items(form.edFWFile), std::vector<std::string>{fixture.Dir.File("good.eraw")});
        EXPECT_EQ(form.lblFileVer->text(), QStringLiteral("ZELT-9.13as"));
        EXPECT_EQ(form.lblFirmwDate->text(), QStringLiteral("26.10.2010"));
        EXPECT_EQ(form.Model().Image.ImageDate, "26.10.2010");
        EXPECT_EQ(form.Model().Image.ImageData, kPayload);
        EXPECT_EQ(form.Model().Image.ImageVersion.Family, c.FamilyAfter);
        EXPECT_EQ(form.Model().Image.ImageVersion.Suffix, c.SuffixAfter);
    }
}

TEST(OpenButton, AMissingFileIsRefusedAndACancelledDialogChangesNothing) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    fixture.Dialogs.FileAnswers.push_back(std::nullopt);
    fixture.Click("btnFwOpen");
    EXPECT_TRUE(fixture.Dialogs.Messages.empty());
    fixture.Dialogs.FileAnswers.push_back(QString::fromStdString(fixture.Dir.File("none.eraw")));
    fixture.Click("btnFwOpen");
    ASSERT_EQ(fixture.Dialogs.Messages.size(), 1U);
    EXPECT_TRUE(form.edFWFile->currentText().isEmpty());
    EXPECT_EQ(form.edFWFile->count(), 0);
}

TEST(OpenButton, WithNoMessagesARefusalGoesToTheMessageLine) {
    FormFixture fixture;
    TMainForm& form = fixture.Start({"nomessages"});
    fixture.Dialogs.FileAnswers.push_back(QString::fromStdString(fixture.Dir.File("none.eraw")));
    fixture.Click("btnFwOpen");
    EXPECT_TRUE(fixture.Dialogs.Messages.empty());
    EXPECT_EQ(form.lblMessage->text(), QStringLiteral("Не корректный файл прошивки"));
    EXPECT_EQ(fixture.Tones.Tones.size(), 3U);
}

TEST(OpenButton, PickingAnotherListEntryDoesNotReadIt) {
    FormFixture fixture;
    fixture.Dir.Write("Korvalin.ini", "[FILES]\n0=" + fixture.Dir.File("b.eraw") + "\n");
    fixture.Dir.Write("b.eraw", MakeContainer("KESP-4.2", std::nullopt, kPayload));
    TMainForm& form = fixture.Start();
    form.edFWFile->setCurrentIndex(0);
    EXPECT_EQ(form.edFWFile->currentText().toStdString(), fixture.Dir.File("b.eraw"));
    EXPECT_EQ(form.lblFileVer->text(), QStringLiteral("------"));
    EXPECT_TRUE(form.Model().Image.ImageData.empty());
}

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
