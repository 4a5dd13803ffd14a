// A program with an image bound into it after the link (korvalin_embed_image, the step of
// `korvalin-image bind`): the window finds the image in its own file, makes it current and
// removes the file selector; a copy with one byte of the image flipped ignores it, says so in one
// line and shows the selector. Built with fixtures/embedded.eraw bound in.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "form/embedded_image.h"
#include "image/bound_image.h"
#include "tests/app/form_harness.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_dir.h"
#include "text/render.h"

namespace korvalin::test {
namespace {

// Set in the copy with a damaged image, whose own test then expects no embedded image.
constexpr const char* kDamagedCopy = "KORVALIN_TEST_DAMAGED_COPY";

bool RunningAsDamagedCopy() {
    return std::getenv(kDamagedCopy) != nullptr;
}

std::vector<uint8_t> FixtureBytes() {
    std::ifstream fixture(KORVALIN_EMBEDDED_FIXTURE, std::ios::binary);
    return {std::istreambuf_iterator<char>(fixture), {}};
}

TEST(EmbeddedResource, IsFoundInTheProgramsFileAndReadWhole) {
    if (RunningAsDamagedCopy()) {
        GTEST_SKIP() << "the copy's image is damaged";
    }
    TempDir dir;
    const std::optional<std::vector<uint8_t>> bytes = ReadEmbeddedImage();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, FixtureBytes());
}

TEST(EmbeddedResource, TheWindowStartsWithItAndWithoutTheFileSelector) {
    TempDir dir;
    ScriptedDialogs dialogs;
    RecordingTones tones;
    MainFormDeps deps;  // no EmbeddedImage: the one bound into this program
    deps.Dialogs = &dialogs;
    deps.Tones = &tones;
    deps.AppDirectoryOverride = dir.Path();
    TMainForm form(std::move(deps));
    form.show();
    if (RunningAsDamagedCopy()) {
        EXPECT_FALSE(form.Model().HasEmbeddedImage);
        EXPECT_TRUE(form.edFWFile->isVisible());
        EXPECT_TRUE(form.btnFwOpen->isVisible());
        // The log tells the operator why, in the operator's words.
        const std::string why = OperatorText(TextId::BoundImageIgnored,
                                             {OperatorText(TextId::BoundImageDigestMismatch)});
        EXPECT_NE(form.logMemo->toPlainText().toStdString().find(why), std::string::npos)
            << form.logMemo->toPlainText().toStdString();
        return;
    }
    EXPECT_TRUE(form.Model().HasEmbeddedImage);
    EXPECT_EQ(form.lblFileVer->text(), QStringLiteral("TAVI-2.19"));
    EXPECT_EQ(form.lblFirmwDate->text(), QStringLiteral("09.10.2012 18:02:35"));
    EXPECT_EQ(form.Model().Image.ImageData.size(), 16U);
    EXPECT_FALSE(form.edFWFile->isVisible());
    EXPECT_FALSE(form.btnFwOpen->isVisible());
}

TEST(EmbeddedResource, ExternFirmwareKeepsTheSelectorAndTheEmbeddedImageShown) {
    if (RunningAsDamagedCopy()) {
        GTEST_SKIP() << "the copy's image is damaged";
    }
    TempDir dir;
    ScriptedDialogs dialogs;
    MainFormDeps deps;
    deps.Dialogs = &dialogs;
    deps.Arguments = {"/externfirmware"};
    deps.AppDirectoryOverride = dir.Path();
    TMainForm form(std::move(deps));
    form.show();
    EXPECT_TRUE(form.Model().HasEmbeddedImage);
    EXPECT_TRUE(form.edFWFile->isVisible());
    EXPECT_TRUE(form.btnFwOpen->isEnabled());
    EXPECT_EQ(form.lblFileVer->text(), QStringLiteral("TAVI-2.19"));
}

TEST(EmbeddedResource, ACopyWithOneFlippedByteIgnoresItsImageAndSaysSo) {
    if (RunningAsDamagedCopy()) {
        GTEST_SKIP() << "already the copy";
    }
    const ScratchDir scratch;
    std::ifstream self("/proc/self/exe", std::ios::binary);
    std::vector<uint8_t> program{std::istreambuf_iterator<char>(self), {}};
    const ProgramParts parts = TakeProgramApart(program);
    ASSERT_EQ(parts.Binding.Fault, TrailerFault::None);
    program[parts.Binding.Trailer.ImageOffset + 20] ^= 0x01u;  // inside the version text
    const std::string copy = scratch.Write("damaged", program);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    std::filesystem::create_directory(scratch.Path("run"));

    const ToolRun run = RunProgram(
        {copy,
         {"--gtest_filter=EmbeddedResource.TheWindowStartsWithItAndWithoutTheFileSelector"},
         {std::string(kDamagedCopy) + "=1", "QT_QPA_PLATFORM=offscreen"},
         scratch.Path("run")});

    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("[  PASSED  ] 1 test"), std::string::npos) << run.Out;
    // One line, wholly in the operator's language (the copy's is the same as this program's).
    const std::string line =
        "korvalin: " +
        OperatorText(TextId::BoundImageIgnored, {OperatorText(TextId::BoundImageDigestMismatch)}) +
        "\n";
    const size_t at = run.Err.find(line);
    EXPECT_NE(at, std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("korvalin: ", at + 1), std::string::npos) << run.Err;
    EXPECT_NE(line.find("SHA-256"), std::string::npos);
}

}  // namespace
}  // namespace korvalin::test
