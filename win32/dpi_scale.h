// Positions are designed in pixels at 96 dpi and scaled to the monitor's dpi when placed.
#pragma once

#include <windows.h>

namespace korvalin::win32 {

inline constexpr UINT kDesignDpi = 96;

// A rectangle in 96-dpi pixels.
struct DesignRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

class DpiScale {
  public:
    explicit DpiScale(UINT dpi = kDesignDpi) : dpi_(dpi == 0 ? kDesignDpi : dpi) {}
    // The window's dpi (per monitor on Windows 10 and later); the screen's dpi on older systems.
    static DpiScale Of(HWND window);

    UINT Dpi() const { return dpi_; }
    int Px(int designPixels) const;
    // Back from the screen to 96-dpi pixels.
    int Design(int pixels) const;
    // Moves and sizes a child control to a design rectangle.
    void Place(HWND control, const DesignRect& rect) const;

    // The size of a window of this style whose client area is the design size.
    SIZE FrameFor(int designWidth, int designHeight, DWORD style) const;

  private:
    UINT dpi_;
};

}  // namespace korvalin::win32
