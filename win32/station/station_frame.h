// korvalin-station's window in the Windows API: the image and the run's buttons in the header,
// the counters, and a grid of tiles, one per slot. The station runs on its own thread; its events
// reach the tiles on a timer, never waiting for a job. The window paints its model
// (StationWindowModel) and forwards the operator's commands to it; the model decides.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "station_view/station_file.h"
#include "station_view/station_window_model.h"
#include "win32/station/station_fonts.h"
#include "win32/station/tile_view.h"

namespace korvalin::win32 {

struct StationFrameDeps {
    IBridgeBackend* Backend = nullptr;
    StationConfig Config;
    bool Arm = false;  // unattended: the devices present at the start are written too
    bool CheckVersion = true;
    std::string ImagePath;  // empty: none chosen yet
};

class StationFrame {
  public:
    explicit StationFrame(StationFrameDeps deps);
    ~StationFrame();
    StationFrame(const StationFrame&) = delete;
    StationFrame& operator=(const StationFrame&) = delete;

    static void Register(HINSTANCE instance);
    // Creates and shows the window; false when the system refused it.
    bool Open(HINSTANCE instance, int show);
    HWND Window() const { return window_; }
    // The header's keys (F2, F3, F5, F6), for the message loop.
    HACCEL Keys() const { return keys_; }

  private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void BuildHeader();
    void LayOut();
    void UseDpi(UINT dpi);
    LRESULT PaintStatic(HDC dc, HWND control);
    void Command(int id);
    void Close();

    void PickImage();
    void RunEnded();
    void Refresh();
    void ShowBoard();

    HWND window_ = nullptr;  // before the model, whose run's end is posted to it
    StationWindowModel model_;
    HACCEL keys_ = nullptr;
    StationFonts fonts_;
    HWND imageLine_ = nullptr;
    HWND imageRefusal_ = nullptr;
    HWND choose_ = nullptr;
    HWND armedState_ = nullptr;
    HWND arm_ = nullptr;
    HWND writeAll_ = nullptr;
    HWND writeAgain_ = nullptr;
    HWND counters_ = nullptr;
    HWND runMessage_ = nullptr;
    std::vector<std::unique_ptr<TileView>> tiles_;
};

}  // namespace korvalin::win32
