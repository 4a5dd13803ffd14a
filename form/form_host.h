// What the one-device window's model asks of the toolkit that shows it: the modal parts (message
// boxes, file dialogs), tones, the device-search timer, repainting and running work on the
// window's thread. Each view (Qt, the Windows API, the tests' stand-in) implements it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace korvalin {

struct MainFormState;

enum class MessageIcon { Information, Critical };

// Who a box belongs to: the window, or nobody (the window is being destroyed).
enum class MessageOwner { Window, None };

// The file dialogs the window opens.
enum class FileDialogKind {
    OpenImage,  // "OpenDialog": an image container to write
    SaveLog,    // "SaveDialog": where the log is saved
};

class IFormHost {
  public:
    virtual ~IFormHost() = default;

    // Shows the state; called on the window's thread after every change the operator may see.
    virtual void Paint(const MainFormState& state) = 0;

    // A modal message box with an OK button titled "Korvalin"; returns once it is closed. Its loop
    // runs the work queued through Post meanwhile, as a real modal box does.
    virtual void ShowMessage(MessageOwner owner, MessageIcon icon, const std::string& text) = 0;
    // A modal file dialog; the chosen path as the system's bytes, nothing when cancelled. Its loop
    // runs the queued work too.
    virtual std::optional<std::string> RunFileDialog(FileDialogKind kind) = 0;

    // A tone of a given pitch and length; returns when it has ended.
    virtual void Beep(uint32_t frequencyHz, uint32_t durationMs) = 0;

    // The device-search timer (single shot, "FindDevTimer"): arming restarts its interval; when it
    // fires the view calls MainFormModel::FindDevTimerTimer.
    virtual void StartSearchTimer() = 0;
    virtual void StopSearchTimer() = 0;

    // Queues call to run on the window's thread; may be called from any thread, never blocks. Work
    // still queued when the window goes is dropped.
    virtual void Post(std::function<void()> call) = 0;

    // Closes the window, after the handler that asks has returned.
    virtual void CloseSoon() = 0;
};

}  // namespace korvalin
