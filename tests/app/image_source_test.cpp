// The file selector as the window shows it: hidden for an embedded image, and a recent file
// picked in the box is taken as the path, not read.
#include <gtest/gtest.h>

#include <filesystem>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

// Starts the form with different embedded resources, arguments and recent files, then checks
// whether the file selector is offered and whether an image was loaded. Each test builds a
// FormFixture, calls Start, and reads the widgets, the model and the recorded dialogs. The
// settings and the file they name have to be in the fixture's folder before Start, since the form
// fills its box from them.
const std::vector<uint8_t> kPayload = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0xFF};

std::vector<uint8_t> EmbeddedContainer() {
    return MakeContainer("TAVI-2.19", "09.10.2012 18:02:35", kPayload);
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
    // One flipped bit is enough for the container to be refused; the form then behaves as it does
    // with no resource, and without a message.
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
        // isVisible() is false while a parent is hidden, so the cases that expect true also need
        // the form itself to be shown.
        EXPECT_EQ(form.edFWFile->isVisible(), c.SelectorShown);
        EXPECT_EQ(form.edFWFile->isEnabled(), c.SelectorShown);
        EXPECT_EQ(form.btnFwOpen->isVisible(), c.SelectorShown);
        EXPECT_EQ(form.btnFwOpen->isEnabled(), c.SelectorShown);
        EXPECT_TRUE(fixture.Dialogs.Messages.empty());
    }
}

TEST(OpenButton, PickingAnotherListEntryDoesNotReadIt) {
    FormFixture fixture;
    fixture.Dir.Write("Korvalin.ini", "[FILES]\n0=" + fixture.Dir.File("b.eraw") + "\n");
    // A valid container, so the dashes and the empty ImageData below mean that it was not read,
    // not that it was refused.
    fixture.Dir.Write("b.eraw", MakeContainer("KESP-4.2", std::nullopt, kPayload));
    TMainForm& form = fixture.Start();
    form.edFWFile->setCurrentIndex(0);
    EXPECT_EQ(form.edFWFile->currentText().toStdString(), fixture.Dir.File("b.eraw"));
    EXPECT_EQ(form.lblFileVer->text(), QStringLiteral("------"));
    EXPECT_TRUE(form.Model().Image.ImageData.empty());
}

}  // namespace
}  // namespace korvalin::test
