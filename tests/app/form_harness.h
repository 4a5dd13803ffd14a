// Test helpers for the window: a recording tone player, scripted dialogs, temporary folders,
// image containers and a fixture that starts and ends a real TMainForm.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/form_dialogs.h"
#include "app/main_form.h"
#include "backend/bridge_backend.h"
#include "qt_common/tone_player.h"
#include "qt_common/window_language.h"
#include "tests/form/form_support.h"
#include "tests/link/fake_bridge.h"
#include "tests/support/virtual_clock.h"

namespace korvalin::test {

class RecordingTones final : public ITonePlayer {
  public:
    void Beep(uint32_t frequencyHz, uint32_t durationMs) override {
        Tones.push_back({frequencyHz, durationMs});
    }
    std::vector<Tone> Tones;
};

// Answers file dialogs from a queue (nothing queued: cancel) and records message boxes. Each runs
// the events queued meanwhile, as the modal loop of a real box or dialog does while the operator
// reads it; WhileMessageShown lets a test go on reading.
class ScriptedDialogs final : public IFormDialogs {
  public:
    struct Message {
        QMessageBox::Icon Icon;
        QString Title;
        QString Text;
    };
    struct FileDialogSeen {
        QString Name;
        QStringList Filters;
    };

    bool RunFileDialog(QFileDialog& dialog, QString* chosenPath) override;
    void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                     const QString& text) override;

    std::deque<std::optional<QString>> FileAnswers;  // nullopt: the operator cancels
    std::vector<FileDialogSeen> FileDialogs;
    std::vector<Message> Messages;
    // Runs while a message box is open, after the events queued before it.
    std::function<void()> WhileMessageShown;
    std::function<void()> WhileFileDialogShown;  // the same for a file dialog
};

// Runs the window's events until the device search under way has shown its result (a guard of a
// few seconds against a search that never ends fails the test).
void SettleSearch(TMainForm& form);
// A search by FindDevice, or by the timer's handler, waited for to its end.
void SearchNow(TMainForm& form);
void SearchByTimer(TMainForm& form);

// Starts a real window with recorded tones and scripted dialogs, its folder a TempDir, on a virtual
// clock and a scripted bridge that lists no device unless the test adds some.
class FormFixture {
  public:
    FormFixture() = default;
    ~FormFixture();
    FormFixture(const FormFixture&) = delete;
    FormFixture& operator=(const FormFixture&) = delete;

    // Constructs and shows the window (FormShow runs).
    TMainForm& Start(std::vector<std::string> arguments = {},
                     std::optional<std::vector<uint8_t>> embedded = std::nullopt);
    // Destroys the window (FormDestroy writes the settings).
    void Finish() { form_.reset(); }

    TMainForm& Form() { return *form_; }
    template <typename T>
    T* Child(const char* name) {
        return form_->findChild<T*>(QString::fromLatin1(name));
    }
    void Click(const char* buttonName);

    RecordingTones Tones;
    ScriptedDialogs Dialogs;
    TempDir Dir;
    VirtualClock Clock{1'000'000};  // not 0: the service chord takes a tick count of 0 as unset
    FakeBridge Bridge{Clock};
    ScriptedBackend Backend{Bridge};
    IBridgeBackend* OtherBackend = nullptr;  // used in place of Backend when set
    // The program's own backend and the real clock, as the switches choose them, in place of the
    // scripted backend and the virtual clock.
    bool ProgramBackend = false;
    bool RealDialogs = false;  // the real message boxes and file dialogs in place of Dialogs
    int FindDevIntervalMs = 500;
    std::string StartLog;  // the log as the window showed it at start, before Start cleared it

  private:
    std::unique_ptr<TMainForm> form_;
};

// Applies a window language for its lifetime (the core's texts and the window's translation), then
// Russian again. Made before the window, whose captions are set when it is built.
class WindowLanguageScope {
  public:
    explicit WindowLanguageScope(Language language) { ApplyWindowLanguage(language); }
    ~WindowLanguageScope() { ApplyWindowLanguage(Language::Russian); }
    WindowLanguageScope(const WindowLanguageScope&) = delete;
    WindowLanguageScope& operator=(const WindowLanguageScope&) = delete;
};

}  // namespace korvalin::test
