// ShowError and ShowResult: a message box normally; three tones and the coloured message line
// with "nomessages", and then never a box.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include "qt_common/text_codec.h"
#include "text/render.h"

#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

// The window paints the line's colour as the model has it, in the line's own place.
TEST(Messages, ASuccessAfterAnErrorTurnsTheSameLineGreen) {
    FormFixture fixture;
    TMainForm& form = fixture.Start({"NoMessages"});
    form.Model().ShowError("Ошибка");
    EXPECT_EQ(form.lblMessage->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    form.Model().ShowResult("Готово", false);
    EXPECT_EQ(form.lblMessage->text(), QStringLiteral("Готово"));
    EXPECT_EQ(form.lblMessage->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    EXPECT_EQ(fixture.Tones.Tones.size(), 6U);
    EXPECT_TRUE(fixture.Dialogs.Messages.empty());
    // The line keeps its place and size.
    EXPECT_EQ(form.lblMessage->geometry(), QRect(8, 112, 536, 19));
}

// The message line keeps its width and shows every word of a long outcome: the protected
// sectors' list, and a longer one still.
TEST(Messages, ALongOutcomeIsWholeOnTheMessageLine) {
    for (const char* sectors :
         {"0, 1", "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16"}) {
        SCOPED_TRACE(sectors);
        FormFixture fixture;
        TMainForm& form = fixture.Start({"nomessages"});
        const std::string text = OperatorText(TextId::ProtectedSectorsNotWritten, {sectors});
        form.Model().ShowResult(text, true);

        const QLabel& line = *form.lblMessage;
        EXPECT_EQ(FromQt(line.text()), text);
        EXPECT_EQ(line.width(), 536);
        const QFontMetrics metrics(line.font());
        const int flags = static_cast<int>(line.alignment()) | Qt::TextWordWrap;
        const QRect needed = metrics.boundingRect(line.contentsRect(), flags, line.text());
        EXPECT_LE(needed.width(), line.contentsRect().width());
        EXPECT_LE(needed.height(), line.contentsRect().height());
        if (!line.wordWrap()) {
            EXPECT_LE(metrics.horizontalAdvance(line.text()), line.contentsRect().width());
        }
    }
}

}  // namespace
}  // namespace korvalin::test
