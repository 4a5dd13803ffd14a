// Creating the child controls of a window: a class, an id, a style and its first text.
#pragma once

#include <windows.h>

#include <string>

namespace korvalin::win32 {

struct ControlSpec {
    const wchar_t* ClassName = L"STATIC";
    int Id = 0;
    DWORD Style = 0;  // WS_CHILD | WS_VISIBLE are added
    std::string Text;
};

// The control, placed at 0,0 with no size (the owner's layout places it), in the parent's font.
HWND MakeControl(HWND parent, const ControlSpec& spec);

// Loads the common controls v6 (the manifest names them): the progress bar among them.
void LoadCommonControls();

// Registers a program's main window class: the program's icon, the arrow, the dialog face.
void RegisterMainWindowClass(HINSTANCE instance, const wchar_t* className, WNDPROC procedure);

// Shows or hides a control; disabled controls ignore clicks and the keyboard.
void ShowControl(HWND control, bool visible);
void EnableControl(HWND control, bool enabled);

}  // namespace korvalin::win32
