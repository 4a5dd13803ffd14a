// A stand-in for the window that shows the model: it records what the model asks (boxes, file
// dialogs, tones, the timer) and answers from a script. Like a real modal box or dialog, each one
// runs the work posted to the window's thread before it returns.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "form/form_host.h"
#include "form/main_form_state.h"
#include "tests/form/form_support.h"

namespace korvalin::test {

class ScriptedHost final : public IFormHost {
  public:
    struct Message {
        MessageOwner Owner;
        MessageIcon Icon;
        std::string Text;
    };

    void Paint(const MainFormState& state) override;
    void ShowMessage(MessageOwner owner, MessageIcon icon, const std::string& text) override;
    std::optional<std::string> RunFileDialog(FileDialogKind kind) override;
    void Beep(uint32_t frequencyHz, uint32_t durationMs) override;
    void StartSearchTimer() override;
    void StopSearchTimer() override;
    void Post(std::function<void()> call) override;
    void CloseSoon() override { ++CloseRequests; }

    // The window's loop: runs the work posted so far (not what it posts in turn), as a modal loop
    // does on entry. Returns how many ran.
    size_t RunPosted();
    // The window goes: work still posted to it is dropped with it.
    void DropPosted();
    // Runs posted work, waiting for more, until done() holds; false after a guard of a minute.
    bool RunUntil(const std::function<bool()>& done);

    std::deque<std::optional<std::string>> FileAnswers;  // nullopt: the operator cancels
    std::vector<FileDialogKind> FileDialogs;
    std::vector<Message> Messages;
    std::vector<Tone> Tones;
    // Runs at each paint, with the state painted.
    std::function<void(const MainFormState&)> WhilePainting;
    // Runs while a box is open, after the work posted before it.
    std::function<void()> WhileMessageShown;
    std::function<void()> WhileFileDialogShown;  // the same for a file dialog
    bool TimerArmed = false;
    int TimerStarts = 0;
    int Paints = 0;
    int CloseRequests = 0;

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> work_;
};

}  // namespace korvalin::test
