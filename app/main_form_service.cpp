// The hidden service test: the key chord seen by the window's key preview, and the service
// exchange whose answer becomes the window caption.
#include <QKeyEvent>
#include <QString>
#include <optional>
#include <string>

#include "app/main_form.h"
#include "app/text_codec.h"
#include "station/service_query.h"

namespace korvalin {

ChordState ServiceChord;

namespace {

// The chord's letters by their place on the keyboard, as XKB key codes (the Linux input key code
// plus 8; what the X11 and Wayland platforms report as the native scan code). A layout without
// Latin letters (Russian, for one) gives these keys other key codes, while the chord means the
// keys themselves, as the Windows virtual keys do whatever the layout.
struct KeyPlace {
    quint32 ScanCode;
    int Letter;
};
constexpr KeyPlace kChordKeyPlaces[] = {{25 + 8, 'P'}, {21 + 8, 'Y'}, {16 + 8, 'Q'}};
constexpr int kLatin1End = 0x100;  // Qt's key codes below this are Latin-1 characters and keys

// The key as the chord reads it: Latin letters as they are, other characters by their place.
int ChordLetter(const QKeyEvent& event) {
    const int key = event.key();
    if (key < kLatin1End || key >= Qt::Key_Escape) {  // Latin-1, or a function key
        return key;
    }
    for (const KeyPlace& place : kChordKeyPlaces) {
        if (event.nativeScanCode() == place.ScanCode) {
            return place.Letter;
        }
    }
    return key;
}

}  // namespace

bool TMainForm::FormKeyDown(QKeyEvent* event) {
    ChordKey key;
    key.Key = ChordLetter(*event);
    key.Ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    key.Alt = event->modifiers().testFlag(Qt::AltModifier);
    key.Shift = event->modifiers().testFlag(Qt::ShiftModifier);
    const ChordAction action = ChordKeyDown(ServiceChord, clock_.TickMs(), key, JobRunning());
    if (action.BeepHz != 0) {
        tones_.Beep(action.BeepHz, kChordBeepMs);
    }
    if (action.RefusedForJob) {
        AddLog(FromQt(tr("Сервисный тест недоступен во время прошивки")));
    }
    if (action.RunTest) {
        ServiceTest();
    }
    return action.Swallow;
}

void TMainForm::ServiceTest() {
    if (search_ != nullptr) {
        return;  // the link is the device search's until it ends
    }
    if (const std::optional<std::string> caption = korvalin::ServiceTest(*link_)) {
        setWindowTitle(ToQt(*caption));
    }
}

}  // namespace korvalin
