// The tile's window: its parts, their places, and how a state is painted on them.
#include "win32/station/tile_view.h"

#include <commctrl.h>

#include <array>
#include <utility>

#include "station_view/station_lines.h"
#include "station_view/tile_words.h"
#include "text/render.h"
#include "win32/controls.h"
#include "win32/station/station_ids.h"
#include "win32/wide_text.h"
#include "win32/window_route.h"

namespace korvalin::win32 {
namespace {

// Shows one slot's state on a set of child controls and passes the operator's Stop back out. Show
// turns a TileState into words and a colour, writes them to the controls and keeps a copy in
// shown_; Stop and a click on the tile, which arrive later, work from that copy. The colour takes
// a detour: Show stores it and invalidates the state label, whose repaint asks for it through
// WM_CTLCOLORSTATIC. Register must run before the first tile is constructed, and Place must give
// the tile its size, since it is created with none.
struct ColourLook {
    COLORREF Back;
    COLORREF Text;
};

// In the order of TileColour: calm grey, busy blue, green, red, amber.
constexpr std::array kColourLooks = {
    ColourLook{RGB(0xe0, 0xe0, 0xe0), RGB(0x20, 0x20, 0x20)},
    ColourLook{RGB(0x2f, 0x6f, 0xb5), RGB(0xff, 0xff, 0xff)},
    ColourLook{RGB(0x2e, 0x8b, 0x3a), RGB(0xff, 0xff, 0xff)},
    ColourLook{RGB(0xc0, 0x39, 0x2b), RGB(0xff, 0xff, 0xff)},
    ColourLook{RGB(0xe6, 0xa1, 0x18), RGB(0x00, 0x00, 0x00)},
};

// The parts' places inside a tile of the given design width, in 96-dpi pixels.
constexpr int kMargin = 6;
constexpr int kLineHeight = 16;
constexpr int kStopWidth = 100;
constexpr int kStopHeight = 24;

}  // namespace

void TileView::Register(HINSTANCE instance) {
    WNDCLASSEXW tileClass{};
    tileClass.cbSize = sizeof(tileClass);
    tileClass.lpfnWndProc = &TileView::Proc;
    tileClass.hInstance = instance;
    tileClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));  // the hand: it opens
    // The same system colour that PaintStatic returns for the plain labels, so they blend into the
    // tile.
    tileClass.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    tileClass.lpszClassName = kTileClass;
    ::RegisterClassExW(&tileClass);
}

TileView::TileView(HWND parent, int id, std::function<void(const std::string&)> onStop)
    : onStop_(std::move(onStop)) {
    // Windows looks the class up by instance, so the parent must have been created with the
    // instance given to Register.
    const auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    // Passing this lets RouteMessage find the object. window_ is still null while the call runs,
    // so the creation messages get default handling and Handle sees messages from the assignment
    // on. For a child window the menu argument carries its id.
    window_ =
        ::CreateWindowExW(0, kTileClass, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 0, 0, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
    name_ = MakeControl(window_, {L"STATIC", kIdTileName, SS_LEFTNOWORDWRAP, ""});
    state_ = MakeControl(window_, {L"STATIC", kIdTileState, SS_CENTER | SS_CENTERIMAGE, ""});
    detail_ = MakeControl(window_, {L"STATIC", kIdTileDetail, SS_LEFTNOWORDWRAP, ""});
    info_ = MakeControl(window_, {L"STATIC", kIdTileInfo, SS_LEFTNOWORDWRAP, ""});
    time_ = MakeControl(window_, {L"STATIC", kIdTileTime, SS_LEFTNOWORDWRAP, ""});
    bar_ = MakeControl(window_, {PROGRESS_CLASSW, kIdTileBar, 0, ""});
    ::SendMessageW(bar_, PBM_SETRANGE32, 0, 100);
    previous_ = MakeControl(window_, {L"STATIC", kIdTilePrevious, SS_LEFTNOWORDWRAP, ""});
    stop_ = MakeControl(window_, {L"BUTTON", kIdTileStop, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED,
                                  OperatorText(TextId::StationStop)});
}

TileView::~TileView() {
    // A parent being destroyed takes its child windows with it, so the tile's window may be gone
    // before its object.
    if (::IsWindow(window_)) {
        ::DestroyWindow(window_);
    }
}

// Stacks the parts downwards, so the order of the line calls is the order on screen. The tops come
// out as name 4, state 28, detail 58, info 76, time 94, bar and Stop 112, previous 138. The last
// line ends at 154, whatever rect.Height is.
void TileView::Place(const DesignRect& rect, const DpiScale& scale, const StationFonts& fonts) {
    scale.Place(window_, rect);
    const int width = rect.Width - 2 * kMargin;
    int top = 4;
    const auto line = [&](HWND part, int height) {
        scale.Place(part, {kMargin, top, width, height});
        top += height + 2;
    };
    line(name_, 22);
    line(state_, 28);
    line(detail_, kLineHeight);
    line(info_, kLineHeight);
    line(time_, kLineHeight);
    // The bar shares its row with Stop. In a tile 240 wide it runs from 6 to 128 and Stop from 134
    // to 234, one margin apart.
    scale.Place(bar_, {kMargin, top + 4, width - kStopWidth - kMargin, 14});
    scale.Place(stop_, {rect.Width - kMargin - kStopWidth, top, kStopWidth, kStopHeight});
    top += kStopHeight + 2;
    line(previous_, kLineHeight);
    // The controls keep bare font handles, so Place has to run again whenever the fonts are
    // replaced.
    for (HWND part : {detail_, info_, time_, previous_, stop_}) {
        UseFont(part, fonts.Normal.get());
    }
    UseFont(name_, fonts.Large.get());
    UseFont(state_, fonts.Large.get());
}

void TileView::Show(const TileState& tile, StationTime now) {
    const TileWords words = Describe(tile);
    // The colour's value is the index, so a new TileColour needs a look at the same position;
    // without one, at throws.
    const ColourLook look = kColourLooks.at(static_cast<size_t>(words.Colour));
    // ShowText leaves equal text alone, so a change of colour needs its own repaint. Both fields
    // start at 0, a pair no look has, so the first Show repaints too.
    if (look.Back != stateBack_ || look.Text != stateText_) {
        stateBack_ = look.Back;
        stateText_ = look.Text;
        ::InvalidateRect(state_, nullptr, TRUE);
    }
    ShowText(name_, tile.Label);
    ShowText(state_, words.State);
    ShowText(detail_, words.Detail);
    ShowText(info_, TileInfoLine(tile));
    ShowText(time_, TileTimeLine(tile, now));
    ShowText(previous_, words.Previous);
    ::SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(tile.Percent), 0);
    // A job's bar and time once one started; Stop only while the turn runs.
    ShowControl(time_, words.ShowsJob);
    ShowControl(bar_, words.ShowsJob);
    ShowControl(stop_, words.ShowsStop);
    EnableControl(stop_, words.ShowsStop);
    shown_ = tile;
}

void TileView::OpenLog() const {
    std::string text;
    for (const std::string& line : shown_.Log) {
        text += line + "\r\n";
    }
    // A read-only edit box of its own is the log's window; it goes when closed.
    const std::wstring title = Wide(OperatorText(TextId::StationLogTitle, {shown_.Label}));
    // The frame's top-level window is the owner, which keeps this window above it and destroys it
    // along with itself.
    const HWND log = ::CreateWindowExW(
        0, L"EDIT", Wide(text).c_str(),
        WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY, CW_USEDEFAULT,
        CW_USEDEFAULT, DpiScale::Of(window_).Px(640), DpiScale::Of(window_).Px(400),
        ::GetAncestor(window_, GA_ROOT), nullptr, nullptr, nullptr);
    ::SetWindowTextW(log, title.c_str());
    ::SendMessageW(log, WM_SETFONT, static_cast<WPARAM>(::SendMessageW(info_, WM_GETFONT, 0, 0)),
                   TRUE);
}

LRESULT TileView::PaintStatic(HDC dc, HWND control) {
    if (control != state_) {
        ::SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    ::SetTextColor(dc, stateText_);
    ::SetBkColor(dc, stateBack_);
    ::SetDCBrushColor(dc, stateBack_);
    // This stock brush takes the colour just set on the DC, so there is no brush to create for
    // each colour or to free.
    return reinterpret_cast<LRESULT>(::GetStockObject(DC_BRUSH));
}

LRESULT CALLBACK TileView::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return RouteMessage(window, message, wParam, lParam, &TileView::Handle);
}

LRESULT TileView::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CTLCOLORSTATIC:
            return PaintStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_COMMAND:
            // An empty serial means there is no device to name, and the command is dropped.
            if (LOWORD(wParam) == kIdTileStop && !shown_.Serial.empty()) {
                onStop_(shown_.Serial);
            }
            return 0;
        // Static controls without SS_NOTIFY let the mouse through, so a click on a label arrives
        // here as well.
        case WM_LBUTTONUP:
            OpenLog();
            return 0;
        default:
            return ::DefWindowProcW(window_, message, wParam, lParam);
    }
}

}  // namespace korvalin::win32
