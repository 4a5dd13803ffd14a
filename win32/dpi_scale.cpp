// Scaling from the 96-dpi design to the window's monitor. The per-monitor calls are looked up at
// run time, so that the programs still start on systems older than Windows 10.
#include "win32/dpi_scale.h"

namespace korvalin::win32 {
namespace {

using DpiForWindow = UINT(WINAPI*)(HWND);
using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

template <typename Call>
Call User32Call(const char* name) {
    // Takes no reference on the library, so there is nothing to release. A null result, for the
    // library or the function, tells the caller to use the older call.
    const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    return user32 == nullptr
               ? nullptr
               : reinterpret_cast<Call>(reinterpret_cast<void*>(::GetProcAddress(user32, name)));
}

}  // namespace

DpiScale DpiScale::Of(HWND window) {
    // Looked up on the first call and then kept, a null result included.
    static const auto dpiForWindow = User32Call<DpiForWindow>("GetDpiForWindow");
    if (dpiForWindow != nullptr) {
        // A failed call returns 0, which the constructor turns into 96.
        return DpiScale(dpiForWindow(window));
    }
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return DpiScale(static_cast<UINT>(dpi));
}

SIZE DpiScale::FrameFor(int designWidth, int designHeight, DWORD style) const {
    static const auto adjustForDpi = User32Call<AdjustForDpi>("AdjustWindowRectExForDpi");
    // The rectangle starts as the client area at 0,0 and the call pushes its edges outwards, so
    // left and top turn negative and the outer size is the difference of the edges.
    RECT frame{0, 0, Px(designWidth), Px(designHeight)};
    if (adjustForDpi != nullptr) {
        adjustForDpi(&frame, style, FALSE, 0, dpi_);
    } else {
        ::AdjustWindowRectEx(&frame, style, FALSE, 0);
    }
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

int DpiScale::Px(int designPixels) const {
    // MulDiv rounds to the nearest pixel: a width of 81 at 144 dpi is 121.5 and becomes 122.
    return ::MulDiv(designPixels, static_cast<int>(dpi_), static_cast<int>(kDesignDpi));
}

int DpiScale::Design(int pixels) const {
    return ::MulDiv(pixels, static_cast<int>(kDesignDpi), static_cast<int>(dpi_));
}

void DpiScale::Place(HWND control, const DesignRect& rect) const {
    ::MoveWindow(control, Px(rect.Left), Px(rect.Top), Px(rect.Width), Px(rect.Height), TRUE);
}

}  // namespace korvalin::win32
