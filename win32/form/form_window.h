// korvalin.exe's window: the Windows API view of the one-device window's model (form/). It creates
// the controls, paints MainFormState, forwards clicks, edits, keys, device changes and the close
// to MainFormModel, and does for the model what only the toolkit can (IFormHost).
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "form/form_host.h"
#include "form/main_form_model.h"
#include "win32/form/form_layout.h"
#include "win32/ui_font.h"

namespace korvalin::win32 {

class FormWindow final : private IFormHost {
  public:
    FormWindow() = default;
    ~FormWindow() override;
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

    static void Register(HINSTANCE instance);
    // Creates the window and the model over it (which may throw: a bench file that cannot be
    // used), then shows it as the model's first show.
    void Open(HINSTANCE instance, MainFormModelDeps deps, int show);
    HWND Window() const { return window_; }
    // The key preview: a key-down for this window or one of its controls, seen before the control;
    // true when the model swallowed it.
    bool PreviewKey(const MSG& message);

  private:
    static constexpr UINT kPostedMessage = WM_APP + 1;  // work posted through Post is waiting
    static constexpr UINT_PTR kSearchTimer = 1;         // "FindDevTimer"

    // IFormHost.
    void Paint(const MainFormState& state) override;
    void ShowMessage(MessageOwner owner, MessageIcon icon, const std::string& text) override;
    std::optional<std::string> RunFileDialog(FileDialogKind kind) override;
    void Beep(uint32_t frequencyHz, uint32_t durationMs) override;
    void StartSearchTimer() override;
    void StopSearchTimer() override;
    void Post(std::function<void()> call) override;
    void CloseSoon() override;

    void BuildControls();
    void UseDpi(UINT dpi);
    void LayOut();
    void PaintPathBox(const MainFormState& state);
    void PaintLog(const MainFormState& state);
    void PaintLogPanel(bool logVisible);
    void RestorePosition();
    void RunPosted();
    void Command(int id, int code);
    void LogEdited();
    int ClientHeightFor(bool logVisible) const;
    LRESULT PaintStatic(HDC dc, HWND control);
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    HWND Control(FormControlId id) const { return controls_.at(id); }

    HWND window_ = nullptr;
    std::map<FormControlId, HWND> controls_;
    HWND tooltip_ = nullptr;
    std::map<FormFont, Font> fonts_;
    UINT dpi_ = 96;
    std::unique_ptr<MainFormModel> model_;
    std::optional<MainFormState> painted_;  // the state last painted, its log aside
    size_t logLinesShown_ = 0;
    bool painting_ = false;   // edits made by a paint are not the operator's
    bool shown_ = false;      // the model's first show has run
    bool panelOpen_ = false;  // the log panel as painted
    MessageColour colour_ = MessageColour::Plain;
    // Work posted from any thread, run on the window's; dropped once the window is gone.
    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
    bool gone_ = false;
};

}  // namespace korvalin::win32
