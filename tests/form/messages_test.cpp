// The operator's messages: a box, or with "nomessages" three tones and the message line in red or
// green.
#include <gtest/gtest.h>

#include "tests/form/form_fixture.h"

namespace korvalin::test {
namespace {

// Checks that an operator's message goes out by one channel only: a box, or three tones and the
// message line when the window starts with "nomessages". Each row of kCases names a call, which
// Make turns into ShowError or ShowResult, and the icon or colour expected; the test then looks at
// both channels, since the unused one must stay untouched.
enum class Call { Error, Success, FailedResult };

struct MessageCase {
    const char* Name;
    bool NoMessages;
    Call Made;
    MessageIcon BoxIcon;       // when a box is expected
    MessageColour LineColour;  // when the line is expected
};

// NoMessages decides which expectation is compared. The other is left as {} and is not read.
const MessageCase kCases[] = {
    {"error box", false, Call::Error, MessageIcon::Critical, {}},
    {"success box", false, Call::Success, MessageIcon::Information, {}},
    {"failed result box", false, Call::FailedResult, MessageIcon::Critical, {}},
    {"error line", true, Call::Error, {}, MessageColour::Error},
    {"success line", true, Call::Success, {}, MessageColour::Success},
    {"failed result line", true, Call::FailedResult, {}, MessageColour::Error},
};

void Make(MainFormModel& form, Call call, const std::string& text) {
    switch (call) {
        case Call::Error:
            form.ShowError(text);
            break;
        case Call::Success:
            // The second argument tells whether the result is a failure: false gives the
            // information icon or the success colour, true the same as ShowError.
            form.ShowResult(text, false);
            break;
        case Call::FailedResult:
            form.ShowResult(text, true);
            break;
    }
}

TEST(Messages, ReachTheOperatorByBoxOrByTonesAndLine) {
    // Compared as a whole list, so pitch, duration and order must all match.
    const std::vector<Tone> kThreeTones = {{500, 50}, {1000, 50}, {1500, 50}};
    for (const MessageCase& c : kCases) {
        SCOPED_TRACE(c.Name);
        FormModelFixture fixture;
        MainFormModel& form = fixture.Start(c.NoMessages ? std::vector<std::string>{"nomessages"}
                                                         : std::vector<std::string>{});
        // Makes sure the option took effect before its flag picks the set of checks below.
        ASSERT_EQ(form.NoMessages, c.NoMessages);
        Make(form, c.Made, "Прибор не отвечает");
        if (c.NoMessages) {
            EXPECT_TRUE(fixture.Host.Messages.empty());
            EXPECT_EQ(fixture.Host.Tones, kThreeTones);
            EXPECT_TRUE(form.State().MessageShown);
            EXPECT_EQ(form.State().Message, "Прибор не отвечает");
            EXPECT_EQ(form.State().Colour, c.LineColour);
        } else {
            ASSERT_EQ(fixture.Host.Messages.size(), 1U);
            EXPECT_EQ(fixture.Host.Messages[0].Icon, c.BoxIcon);
            EXPECT_EQ(fixture.Host.Messages[0].Owner, MessageOwner::Window);
            EXPECT_EQ(fixture.Host.Messages[0].Text, "Прибор не отвечает");
            EXPECT_TRUE(fixture.Host.Tones.empty());
            EXPECT_FALSE(form.State().MessageShown);
        }
    }
}

TEST(Messages, ASuccessAfterAnErrorTurnsTheSameLineGreen) {
    FormModelFixture fixture;
    // The option is spelled with capitals here and must still turn the boxes off.
    MainFormModel& form = fixture.Start({"NoMessages"});
    form.ShowError("Ошибка");
    EXPECT_EQ(form.State().Colour, MessageColour::Error);
    form.ShowResult("Готово", false);
    EXPECT_EQ(form.State().Message, "Готово");
    EXPECT_EQ(form.State().Colour, MessageColour::Success);
    // Each message sounds its own three tones, 3 + 3 = 6, although the second replaces the first
    // on the line.
    EXPECT_EQ(fixture.Host.Tones.size(), 6U);
    EXPECT_TRUE(fixture.Host.Messages.empty());
}

}  // namespace
}  // namespace korvalin::test
