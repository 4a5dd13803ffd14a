// korvalin.exe's entry point: the language, the window over the model and its message loop with
// the key preview. Ctrl+C or closing the console closes the window as the operator would, saving
// the settings. Exit code 0; a start the model refuses (a bench file that cannot be used) is said
// in a box first.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "files/program_folder.h"
#include "form/main_form_model.h"
#include "text/render.h"
#include "win32/controls.h"
#include "win32/form/form_window.h"
#include "win32/message_box.h"

namespace {

HWND formWindow = nullptr;   // the window a console's Ctrl+C closes
HANDLE loopEnded = nullptr;  // set once the message loop has ended

// Runs on a thread of its own: asks the window to close and, when the console itself is going,
// waits for the settings to be written (the system ends the program when this returns).
BOOL WINAPI CloseOnConsoleEvent(DWORD event) {
    if (formWindow == nullptr) {
        return FALSE;
    }
    ::PostMessageW(formWindow, WM_CLOSE, 0, 0);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        constexpr DWORD kCloseWaitMs = 4000;  // within the system's five seconds
        ::WaitForSingleObject(loopEnded, kCloseWaitMs);
    }
    return TRUE;
}

int RunMessageLoop(korvalin::win32::FormWindow& form) {
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (form.PreviewKey(message)) {
            continue;  // the hidden chord took the key
        }
        if (form.Window() != nullptr && ::IsDialogMessageW(form.Window(), &message) != FALSE) {
            continue;  // Tab and the like between the controls
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvalin;
    SetOperatorLanguage(ChooseLanguage(LanguageSettingsFromEnvironment()).Chosen);
    win32::LoadCommonControls();
    MainFormModelDeps deps;
    deps.Arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    deps.AppDirectory = ProgramFolder();
    // No job record: this build has no history, and the window says so once in its log.
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    win32::FormWindow::Register(instance);
    win32::FormWindow form;
    try {
        form.Open(instance, std::move(deps), SW_SHOWNORMAL);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "korvalin: %s\n", error.what());
        win32::ShowMessageBox(nullptr, "Korvalin", error.what(), win32::BoxKind::Error);
        return 0;
    }
    formWindow = form.Window();
    loopEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(&CloseOnConsoleEvent, TRUE);
    const int status = RunMessageLoop(form);
    formWindow = nullptr;
    ::SetEvent(loopEnded);
    return status;
}
