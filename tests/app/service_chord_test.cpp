// The hidden service test through the window's keys: the chord's timing on the tick counter with
// real key events (letters found by their place on any layout), its beeps, and the keys it
// swallows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "tests/app/boot_loader_replies.h"
#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

// Default modifiers of a Key, so a case spells out modifiers only where it departs from the
// chord's own.
constexpr Qt::KeyboardModifiers kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;

// Counts the key presses that reach the object it watches.
class KeySpy final : public QObject {
  public:
    int Presses = 0;

  protected:
    // Counts the press and hands it on: the base filter returns false, so the watched control
    // still gets the key. A press taken before it is delivered to that control does not show up
    // here.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            ++Presses;
        }
        return QObject::eventFilter(watched, event);
    }
};

struct Key {
    uint32_t afterMs;  // since the previous key
    int key;
    Qt::KeyboardModifiers modifiers = kCtrlAlt;
    quint32 scanCode = 0;
};

// Sends one key press to the focused control, as the keyboard would.
void Press(TMainForm& form, const Key& key) {
    // With no active window there is no focus widget, and the form itself gets the key. sendEvent
    // is synchronous, so the event may live on the stack and its effects are there when Press
    // returns.
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &form;
    QKeyEvent event(QEvent::KeyPress, key.key, key.modifiers, key.scanCode, 0, 0, QString());
    QApplication::sendEvent(target, &event);
}

// Moves the fixture's clock before each press, so the pauses between keys are exact and cost no
// real waiting.
void PressAll(FormFixture& fixture, const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        fixture.Clock.Advance(key.afterMs);
        Press(fixture.Form(), key);
    }
}

// Lists the pitches in the order they sounded and checks on the way that each beep lasts 50 ms.
std::vector<uint32_t> Pitches(const std::vector<Tone>& tones) {
    std::vector<uint32_t> pitches;
    for (const Tone& tone : tones) {
        EXPECT_EQ(tone.Ms, 50U);
        pitches.push_back(tone.Hz);
    }
    return pitches;
}

const Bytes kOkReply = Reply(stOk, {}, 14);

// Sets the device's answers before the window starts, then stops the search timer so that no
// search gets between the chord's keys. The returned form belongs to the fixture.
TMainForm& StartWithDevice(FormFixture& fixture, std::optional<Bytes> serviceReply = kOkReply) {
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    DeviceAnswers answers;
    answers.Service = std::move(serviceReply);
    AnswerAs(fixture.Bridge, answers);
    TMainForm& form = fixture.Start();
    form.FindDevTimer->stop();
    return form;
}

struct ChordCase {
    const char* name;
    std::vector<Key> keys;
    std::vector<uint32_t> beeps;
    bool testRuns;
    uint32_t startMs = 1'000'000;
};

TEST(ServiceChord, TheChordsTimingDecidesWhetherTheTestRuns) {
    constexpr Qt::KeyboardModifiers kWithShift = kCtrlAlt | Qt::ShiftModifier;
    // A second key 1000 ms after the first counts, one after 2100 ms does not; the third must come
    // more than 2000 ms after the second, so 2000 fails and 2500 passes. In the restart case 'Y'
    // comes 2500 ms after the first 'P' but 1000 ms after the second, and counts. The wrap case
    // starts 256 ms before the counter overflows, so 'Y' arrives at tick 744. The Cyrillic cases
    // differ in the third scan code alone.
    const ChordCase cases[] = {
        {"pauses of 1.0 s and 2.5 s", {{0, 'P'}, {1000, 'Y'}, {2500, 'Q'}}, {500, 800, 1000}, true},
        {"pauses of 1.0 s and 1.0 s", {{0, 'P'}, {1000, 'Y'}, {1000, 'Q'}}, {500, 800}, false},
        {"the third key exactly 2.0 s after the second",
         {{0, 'P'}, {1000, 'Y'}, {2000, 'Q'}},
         {500, 800},
         false},
        {"the second key 2.1 s after the first",
         {{0, 'P'}, {2100, 'Y'}, {2500, 'Q'}},
         {500},
         false},
        {"the third key without a second", {{0, 'P'}, {3000, 'Q'}}, {500}, false},
        {"Shift held as well",
         {{0, 'P', kWithShift}, {1000, 'Y', kWithShift}, {2500, 'Q', kWithShift}},
         {500, 800, 1000},
         true},
        {"the first key again starts afresh",
         {{0, 'P'}, {1500, 'P'}, {1000, 'Y'}, {2500, 'Q'}},
         {500, 500, 800, 1000},
         true},
        {"without Alt",
         {{0, 'P', Qt::ControlModifier}, {1000, 'Y', Qt::ControlModifier}, {2500, 'Q'}},
         {},
         false},
        {"across the wrap of the tick counter",
         {{0, 'P'}, {1000, 'Y'}, {2500, 'Q'}},
         {500, 800, 1000},
         true,
         0xFFFFFF00U},
        {"keys of a Cyrillic layout, by their place",
         {{0, 0x0417, kCtrlAlt, 33}, {1000, 0x041D, kCtrlAlt, 29}, {2500, 0x0419, kCtrlAlt, 32}},
         {500, 800},
         false},
        {"keys of a Cyrillic layout at the chord's places",
         {{0, 0x0417, kCtrlAlt, 33}, {1000, 0x041D, kCtrlAlt, 29}, {2500, 0x0419, kCtrlAlt, 24}},
         {500, 800, 1000},
         true},
    };
    for (const ChordCase& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture fixture;
        // Set before the window starts, so the form sees no jump of the tick counter.
        fixture.Clock.Set(c.startMs);
        TMainForm& form = StartWithDevice(fixture);

        PressAll(fixture, c.keys);

        EXPECT_EQ(Pitches(fixture.Tones.Tones), c.beeps);
        EXPECT_EQ(form.windowTitle(),
                  c.testRuns ? QStringLiteral("OK") : QStringLiteral("Korvalin"));
        EXPECT_FALSE(form.Model().DeviceHandle().IsOpen());
        EXPECT_TRUE(LogLines(form).empty()) << "the test writes nothing to the log";
    }
}

TEST(ServiceChord, ChordKeysNeverReachTheFocusedControl) {
    FormFixture fixture;
    TMainForm& form = StartWithDevice(fixture);
    // The control must really have the focus: otherwise Press would send the keys to the form, and
    // the spy's zero would prove nothing.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 1000));
    form.logMemo->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), form.logMemo);
    KeySpy spy;
    form.logMemo->installEventFilter(&spy);

    // Swallowed even when they do not advance the chord.
    PressAll(fixture, {{0, 'Q'}, {0, 'Y'}, {0, 'P'}, {100, 'P'}});
    EXPECT_EQ(spy.Presses, 0);

    // The counterpart: Ctrl alone, Alt alone, a letter outside the chord and no modifiers at all
    // reach the control. It also shows that the spy does count.
    PressAll(fixture,
             {{0, 'P', Qt::ControlModifier}, {0, 'Y', Qt::AltModifier}, {0, 'A'}, {0, 'Q', {}}});
    EXPECT_EQ(spy.Presses, 4);
    form.logMemo->removeEventFilter(&spy);
}

}  // namespace
}  // namespace korvalin::test
