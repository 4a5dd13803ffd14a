// The control factory and the common controls' loading.
#include "win32/controls.h"

#include <commctrl.h>

#include "win32/wide_text.h"

namespace korvalin::win32 {

// Creates child controls, switches their visibility and enabled state, and registers the window
// class they live under. LoadCommonControls has to run before MakeControl is asked for a progress
// bar, and RegisterMainWindowClass before a window of that class is created. ShowControl and
// EnableControl compare the present state first, so a caller may repeat them on each repaint
// without flicker.
HWND MakeControl(HWND parent, const ControlSpec& spec) {
    const auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    // For a child window the menu argument carries the control's id, which comes back in
    // WM_COMMAND.
    return ::CreateWindowExW(
        0, spec.ClassName, Wide(spec.Text).c_str(), WS_CHILD | WS_VISIBLE | spec.Style, 0, 0, 0, 0,
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.Id)), instance, nullptr);
}

void LoadCommonControls() {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                  ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
}

void ShowControl(HWND control, bool visible) {
    // The control's own flag: IsWindowVisible also says no while the parent is not yet shown.
    const bool shown = (::GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
    if (shown != visible) {
        ::ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE);
    }
}

void EnableControl(HWND control, bool enabled) {
    // The BOOL is turned into a bool before the comparison, since any nonzero value means enabled.
    if ((::IsWindowEnabled(control) != FALSE) != enabled) {
        ::EnableWindow(control, enabled ? TRUE : FALSE);
    }
}

void RegisterMainWindowClass(HINSTANCE instance, const wchar_t* className, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    // Registration fails unless the structure states its own size.
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    // A system brush: it is shared and must not be deleted.
    windowClass.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = className;
    ::RegisterClassExW(&windowClass);
}

}  // namespace korvalin::win32
