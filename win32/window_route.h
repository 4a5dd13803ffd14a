// The window procedure's first step for a window owned by an object: the object's pointer, given
// as the creation parameter, is kept with the window, and each message goes to the object once it
// holds its window (messages before that get the default handling).
#pragma once

#include <windows.h>

namespace korvalin::win32 {

template <class Owner>
LRESULT RouteMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                     LRESULT (Owner::*handle)(UINT, WPARAM, LPARAM)) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* owner = reinterpret_cast<Owner*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (owner == nullptr || owner->Window() == nullptr) {
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return (owner->*handle)(message, wParam, lParam);
}

}  // namespace korvalin::win32
