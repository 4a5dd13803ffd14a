// One fixture's tile as a child window: its name, the device's state in large coloured words,
// what identifying learnt, the time and the bar, the slot's previous device, and a Stop button.
// A click on the tile opens its log.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "station_view/tile_state.h"
#include "win32/dpi_scale.h"
#include "win32/station/station_fonts.h"

namespace korvalin::win32 {

class TileView {
  public:
    // onStop gets the serial of the tile's device.
    TileView(HWND parent, int id, std::function<void(const std::string&)> onStop);
    ~TileView();
    TileView(const TileView&) = delete;
    TileView& operator=(const TileView&) = delete;

    static void Register(HINSTANCE instance);

    HWND Window() const { return window_; }
    // Paints the tile as it is at now (the time runs while the job does).
    void Show(const TileState& tile, StationTime now);
    // Places the tile and its parts; rect is in 96-dpi pixels of the parent's client area.
    void Place(const DesignRect& rect, const DpiScale& scale, const StationFonts& fonts);

  private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT PaintStatic(HDC dc, HWND control);
    void OpenLog() const;

    HWND window_ = nullptr;
    std::function<void(const std::string&)> onStop_;
    TileState shown_;
    COLORREF stateBack_ = 0;
    COLORREF stateText_ = 0;
    HWND name_ = nullptr;
    HWND state_ = nullptr;
    HWND detail_ = nullptr;
    HWND info_ = nullptr;
    HWND time_ = nullptr;
    HWND bar_ = nullptr;
    HWND previous_ = nullptr;
    HWND stop_ = nullptr;
};

}  // namespace korvalin::win32
