// Scaling from the 96-dpi design to the window's monitor.
#include "win32/dpi_scale.h"

namespace korvalin::win32 {

DpiScale DpiScale::Of(HWND window) {
    return DpiScale(::GetDpiForWindow(window));
}

int DpiScale::Px(int designPixels) const {
    return ::MulDiv(designPixels, static_cast<int>(dpi_), static_cast<int>(kDesignDpi));
}

int DpiScale::Design(int pixels) const {
    return ::MulDiv(pixels, static_cast<int>(kDesignDpi), static_cast<int>(dpi_));
}

void DpiScale::Place(HWND control, const DesignRect& rect) const {
    ::MoveWindow(control, Px(rect.Left), Px(rect.Top), Px(rect.Width), Px(rect.Height), TRUE);
}

}  // namespace korvalin::win32
