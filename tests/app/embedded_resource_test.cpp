// A program built with an embedded image: the window finds the resource by name, makes the image
// current and removes the file selector. Built with fixtures/embedded.eraw compiled in.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <fstream>
#include <iterator>

#include "app/embedded_image.h"
#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

TEST(EmbeddedResource, IsFoundByNameAndReadWhole) {
    TempDir dir;
    const std::optional<std::vector<uint8_t>> bytes = ReadEmbeddedImage();
    ASSERT_TRUE(bytes.has_value());
    std::ifstream fixture(KORVALIN_EMBEDDED_FIXTURE, std::ios::binary);
    const std::vector<uint8_t> expected{std::istreambuf_iterator<char>(fixture), {}};
    EXPECT_EQ(*bytes, expected);
}

TEST(EmbeddedResource, TheWindowStartsWithItAndWithoutTheFileSelector) {
    TempDir dir;
    ScriptedDialogs dialogs;
    RecordingTones tones;
    MainFormDeps deps;  // no EmbeddedImage: the compiled-in resource
    deps.Dialogs = &dialogs;
    deps.Tones = &tones;
    deps.AppDirectoryOverride = dir.Path();
    TMainForm form(std::move(deps));
    form.show();
    EXPECT_TRUE(form.HasEmbeddedImage);
    EXPECT_EQ(form.lblFileVer->text(), QStringLiteral("TAVI-2.19"));
    EXPECT_EQ(form.lblFirmwDate->text(), QStringLiteral("09.10.2012 18:02:35"));
    EXPECT_EQ(form.Image.ImageData.size(), 16U);
    EXPECT_FALSE(form.edFWFile->isVisible());
    EXPECT_FALSE(form.btnFwOpen->isVisible());
}

TEST(EmbeddedResource, ExternFirmwareKeepsTheSelectorAndTheEmbeddedImageShown) {
    TempDir dir;
    ScriptedDialogs dialogs;
    MainFormDeps deps;
    deps.Dialogs = &dialogs;
    deps.Arguments = {"/externfirmware"};
    deps.AppDirectoryOverride = dir.Path();
    TMainForm form(std::move(deps));
    form.show();
    EXPECT_TRUE(form.HasEmbeddedImage);
    EXPECT_TRUE(form.edFWFile->isVisible());
    EXPECT_TRUE(form.btnFwOpen->isEnabled());
    EXPECT_EQ(form.lblFileVer->text(), QStringLiteral("TAVI-2.19"));
}

}  // namespace
}  // namespace korvalin::test
