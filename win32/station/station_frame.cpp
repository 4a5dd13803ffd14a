// The station window: its header, its tiles and the run behind them.
#include "win32/station/station_frame.h"

#include <commdlg.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>

#include "station_view/tile_layout.h"
#include "text/render.h"
#include "win32/controls.h"
#include "win32/station/station_ids.h"
#include "win32/wide_text.h"
#include "win32/window_route.h"

namespace korvalin::win32 {
namespace {

// How often the tiles are repainted from the events that arrived.
constexpr UINT kRepaintMs = 100;
// WM_TIMER is handled without looking at its id, so a second timer on this window would run
// Refresh too.
constexpr UINT_PTR kRepaintTimer = 1;
// Posted by the station's thread when its run has ended.
constexpr UINT kRunEndedMessage = WM_APP + 1;

// The window's client area as designed, in 96-dpi pixels.
constexpr int kDesignWidth = 1280;
constexpr int kDesignHeight = 800;
constexpr int kMargin = 8;
constexpr int kButtonHeight = 28;
constexpr int kLineHeight = 24;
// Has to stay below the run message set in LayOut: that line starts at 86 + 28 + 32 = 146 and is
// 20 high, so it ends at 166.
constexpr int kTilesTop = 170;
constexpr int kTileGap = 6;

// The header's commands, their words and their keys.
struct HeaderCommand {
    int Id;
    TextId Words;
    WORD Key;
    const char* KeyName;
    int Width;  // of its button, in 96-dpi pixels
};
// The order here is the left-to-right order of the buttons in LayOut. A new entry also needs its
// own case in Command and its own member in BuildHeader, where an id that matches none of the
// first three is stored as writeAgain_.
constexpr std::array kCommands = {
    HeaderCommand{kIdChooseImage, TextId::StationChooseImage, VK_F2, "F2", 180},
    HeaderCommand{kIdArm, TextId::StationArm, VK_F3, "F3", 260},
    HeaderCommand{kIdWriteAll, TextId::StationWriteAll, VK_F5, "F5", 260},
    HeaderCommand{kIdWriteAgain, TextId::StationWriteAgain, VK_F6, "F6", 180},
};

// The words are passed apart from the command because the arm button's words come from the model
// and change, while its key stays F3.
std::string Caption(TextId words, const HeaderCommand& command) {
    return OperatorText(words) + " (" + command.KeyName + ")";
}

// The id must be one in kCommands, since the search result is dereferenced directly.
const HeaderCommand& CommandOf(int id) {
    return *std::find_if(kCommands.begin(), kCommands.end(),
                         [id](const HeaderCommand& command) { return command.Id == id; });
}

// Colour only where a person is needed: armed is green on the header, not armed calm grey.
constexpr COLORREF kArmedBack = RGB(0x2e, 0x8b, 0x3a);
constexpr COLORREF kArmedText = RGB(0xff, 0xff, 0xff);
constexpr COLORREF kNotArmedBack = RGB(0xe0, 0xe0, 0xe0);
constexpr COLORREF kNotArmedText = RGB(0x20, 0x20, 0x20);
constexpr COLORREF kRefusalText = RGB(0xc0, 0x39, 0x2b);

// Without the job history this build records nothing: the window says so.
std::string HistoryNote() {
    return OperatorText(TextId::HistoryOff, {OperatorText(TextId::HistoryNotBuilt)});
}

// The model's part of the window's dependencies; the end of a run is posted to the window, whose
// handle is known once it is open.
StationWindowModelDeps ModelDeps(StationFrameDeps deps, const HWND& window) {
    StationWindowModelDeps model;
    model.Backend = deps.Backend;
    model.Config = std::move(deps.Config);
    model.Arm = deps.Arm;
    model.CheckVersion = deps.CheckVersion;
    model.ImagePath = std::move(deps.ImagePath);
    // The handle is captured by reference and read when the run ends; a copy taken here would hold
    // the value from before Open created the window. Posting moves the work from the station's
    // thread to the window's.
    model.RunEnded = [&window] { ::PostMessageW(window, kRunEndedMessage, 0, 0); };
    return model;
}

}  // namespace

// window_ has no window yet; ModelDeps only keeps a reference to it, so this object must stay at
// its address as long as the model can report the end of a run.
StationFrame::StationFrame(StationFrameDeps deps) : model_(ModelDeps(std::move(deps), window_)) {}

// A table made with CreateAcceleratorTableW is not freed by the system before the process ends, so
// it is destroyed here; keys_ stays null if Open did not get that far.
StationFrame::~StationFrame() {
    if (keys_ != nullptr) {
        ::DestroyAcceleratorTable(keys_);
    }
}

// Must run before Open, which creates a window of this class and, through ShowBoard, the tiles.
void StationFrame::Register(HINSTANCE instance) {
    RegisterMainWindowClass(instance, kStationClass, &StationFrame::Proc);
    TileView::Register(instance);
}

// Builds the window in a fixed order: the controls exist before UseDpi gives them fonts and before
// the resize, whose WM_SIZE makes LayOut place them. The model is started and the board filled
// before the window is shown, so it first appears with its contents. Returns false, with nothing
// started, if the window cannot be created.
bool StationFrame::Open(HINSTANCE instance, int show) {
    const std::wstring title = Wide(model_.Title());
    window_ = ::CreateWindowExW(0, kStationClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                instance, this);
    if (window_ == nullptr) {
        return false;
    }
    std::array<ACCEL, kCommands.size()> keys{};
    for (size_t i = 0; i < kCommands.size(); ++i) {
        // The key sends WM_COMMAND with the same id as the button, so Command serves both. Without
        // modifier flags the plain function key is meant.
        keys[i] = ACCEL{FVIRTKEY, kCommands[i].Key, static_cast<WORD>(kCommands[i].Id)};
    }
    keys_ = ::CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
    BuildHeader();
    const DpiScale scale = DpiScale::Of(window_);
    UseDpi(scale.Dpi());
    // The designed client size at the window's dpi.
    const SIZE frame = scale.FrameFor(kDesignWidth, kDesignHeight, WS_OVERLAPPEDWINDOW);
    ::SetWindowPos(window_, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER);
    ::SetTimer(window_, kRepaintTimer, kRepaintMs, nullptr);
    model_.Start();
    ShowBoard();
    ::ShowWindow(window_, show);
    return true;
}

void StationFrame::BuildHeader() {
    imageLine_ =
        MakeControl(window_, {L"STATIC", kIdImageLine, SS_LEFT, model_.Header().ImageLine});
    imageRefusal_ = MakeControl(window_, {L"STATIC", kIdImageRefusal, SS_LEFT, ""});
    ShowControl(imageRefusal_, false);
    armedState_ = MakeControl(window_, {L"STATIC", kIdArmedState, SS_CENTER | SS_CENTERIMAGE, ""});
    for (const HeaderCommand& command : kCommands) {
        const HWND button = MakeControl(window_, {L"BUTTON", command.Id, BS_PUSHBUTTON | WS_TABSTOP,
                                                  Caption(command.Words, command)});
        (command.Id == kIdChooseImage ? choose_
         : command.Id == kIdArm       ? arm_
         : command.Id == kIdWriteAll  ? writeAll_
                                      : writeAgain_) = button;
    }
    counters_ = MakeControl(window_, {L"STATIC", kIdCounters, SS_LEFT, ""});
    runMessage_ = MakeControl(window_, {L"STATIC", kIdRunMessage, SS_LEFT, HistoryNote()});
}

// Replaces the whole font set, so each header control must be handed its new font here. The tiles
// get theirs from LayOut, which therefore has to follow a change of dpi.
void StationFrame::UseDpi(UINT dpi) {
    fonts_ = StationFonts::At(dpi);
    for (HWND control : {choose_, arm_, writeAll_, writeAgain_, runMessage_}) {
        UseFont(control, fonts_.Normal.get());
    }
    UseFont(armedState_, fonts_.Medium.get());
    for (HWND control : {imageLine_, imageRefusal_, counters_}) {
        UseFont(control, fonts_.Large.get());
    }
}

// Works in 96-dpi units throughout: the client size is converted once and scale.Place converts
// back. At the design width of 1280, inner is 1264, the choose button starts at 1280 - 8 - 180 =
// 1092 and the image line before it is 1264 - 180 - 8 = 1076 wide.
void StationFrame::LayOut() {
    const DpiScale scale = DpiScale::Of(window_);
    RECT client{};
    ::GetClientRect(window_, &client);
    const int width = scale.Design(client.right);
    const int height = scale.Design(client.bottom);
    const int inner = width - 2 * kMargin;
    const int chooseWidth = CommandOf(kIdChooseImage).Width;
    scale.Place(imageLine_, {kMargin, kMargin, inner - chooseWidth - kMargin, 2 * kLineHeight});
    scale.Place(choose_, {width - kMargin - chooseWidth, kMargin, chooseWidth, kButtonHeight});
    scale.Place(imageRefusal_, {kMargin, 58, inner, kLineHeight});
    constexpr int kButtonsTop = 86;
    constexpr int kArmedStateWidth = 460;
    scale.Place(armedState_, {kMargin, kButtonsTop, kArmedStateWidth, kButtonHeight});
    int left = kMargin + kArmedStateWidth + kMargin;
    for (const HeaderCommand& command : kCommands) {
        // The choose button is already placed beside the image line. The others start at 8 + 460 +
        // 8 = 476, then 744 and 1012, so the last ends at 1192, inside the design width.
        if (command.Id != kIdChooseImage) {
            scale.Place(::GetDlgItem(window_, command.Id),
                        {left, kButtonsTop, command.Width, kButtonHeight});
            left += command.Width + kMargin;
        }
    }
    scale.Place(counters_, {kMargin, kButtonsTop + kButtonHeight + 6, inner, kLineHeight});
    scale.Place(runMessage_, {kMargin, kButtonsTop + kButtonHeight + 32, inner, 20});
    // The tiles share the rest; a grid too large for it keeps the tiles' minimum size.
    GridArea area;
    area.Width = inner;
    // A window lower than the header, or a minimised one, would otherwise give a negative height.
    area.Height = std::max(0, height - kTilesTop - kMargin);
    const TileGrid grid = LayTiles(static_cast<int>(tiles_.size()), area);
    // The divisions below need at least one column; the header has been placed by now either way.
    if (grid.Columns == 0) {
        return;
    }
    // At the design size the area is 1264 by 622, so 4 columns and 2 rows give cells of 316 by
    // 311, unless the minimum is larger.
    const int cellWidth = std::max(area.MinTileWidth, area.Width / grid.Columns);
    const int cellHeight = std::max(area.MinTileHeight, area.Height / std::max(1, grid.Rows));
    for (size_t i = 0; i < tiles_.size(); ++i) {
        // Tiles fill row by row: with 4 columns, index 5 lands in row 1, column 1. The gap is
        // taken off each tile's right and bottom, so the cells themselves touch.
        const int row = static_cast<int>(i) / grid.Columns;
        const int column = static_cast<int>(i) % grid.Columns;
        tiles_[i]->Place({kMargin + column * cellWidth, kTilesTop + row * cellHeight,
                          cellWidth - kTileGap, cellHeight - kTileGap},
                         scale, fonts_);
    }
}

void StationFrame::PickImage() {
    // Zeroed because the dialog reads the buffer first as the initial file name; an empty one
    // means no suggestion.
    std::array<wchar_t, MAX_PATH> path{};
    const std::wstring title = Wide(OperatorText(TextId::StationChooseImage));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window_;
    // A label and its pattern, each ended by a zero; the literal's own final zero gives the second
    // one that closes the list.
    dialog.lpstrFilter = L"*.eraw\0*.eraw\0";
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // The dialog's loop runs on: a window closing meanwhile starts no run.
    if (::GetOpenFileNameW(&dialog) && !model_.Closing()) {
        // Paths inside the program are in its 8-bit encoding, as the command line gives them.
        model_.ChooseImage(std::filesystem::path(path.data()).string());
    }
}

// The last events are shown first, then the window is destroyed if Close had to wait for this run.
// Without a pending close it stays open.
void StationFrame::RunEnded() {
    Refresh();
    if (model_.Closing()) {
        ::DestroyWindow(window_);
    }
}

// Used by the timer and at the end of a run; Command calls ShowBoard alone, which redraws without
// refreshing the model.
void StationFrame::Refresh() {
    model_.Refresh();
    ShowBoard();
}

// Brings the controls in line with the model. Tiles are only ever added, and tile i always shows
// the board's entry i, so a view keeps its place and its control id once made.
void StationFrame::ShowBoard() {
    const StationBoard& board = model_.Board();
    bool added = false;
    while (tiles_.size() < board.Tiles().size()) {
        const int id = kIdFirstTile + static_cast<int>(tiles_.size());
        tiles_.push_back(std::make_unique<TileView>(
            window_, id, [this](const std::string& serial) { model_.Stop(serial); }));
        added = true;
    }
    // New tiles have no position or fonts until LayOut runs, and they can change the grid for the
    // older ones.
    if (added) {
        LayOut();
    }
    // Read once, so that all tiles of one pass are shown for the same moment.
    const StationTime now = model_.Now();
    for (size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i]->Show(board.Tiles()[i], now);
    }
    const StationWindowHeader header = model_.Header();
    ShowText(imageLine_, header.ImageLine);
    ShowText(imageRefusal_, header.ImageRefusal);
    ShowControl(imageRefusal_, !header.ImageRefusal.empty());
    ShowText(counters_, header.Counters);
    ShowText(arm_, Caption(header.ArmWords, CommandOf(kIdArm)));
    // Compared first because this runs on every timer tick; repainting the coloured field each
    // time would be needless.
    if (ReadText(armedState_) != header.ArmedState) {
        ShowText(armedState_, header.ArmedState);
        ::InvalidateRect(armedState_, nullptr, TRUE);  // its colour changes with its words
    }
    EnableControl(arm_, header.CanArm);
    EnableControl(writeAll_, header.CanWriteAll);
    EnableControl(writeAgain_, header.CanWriteAgain);
    // Without a refusal or a message of the run, the line says that no job is recorded.
    ShowText(runMessage_, header.RunLine.empty() ? HistoryNote() : header.RunLine);
    model_.Publish();
}

// Answers WM_CTLCOLORSTATIC: the colours are set on the control's device context and the returned
// brush fills its background.
LRESULT StationFrame::PaintStatic(HDC dc, HWND control) {
    if (control == armedState_) {
        const bool armed = model_.Armed();
        const COLORREF back = armed ? kArmedBack : kNotArmedBack;
        ::SetTextColor(dc, armed ? kArmedText : kNotArmedText);
        ::SetBkColor(dc, back);
        ::SetDCBrushColor(dc, back);
        // The stock DC brush paints in the colour just set on this context, so there is no brush
        // of our own to keep or free.
        return reinterpret_cast<LRESULT>(::GetStockObject(DC_BRUSH));
    }
    // Only the text colour differs here; the background is the common one below.
    if (control == imageRefusal_) {
        ::SetTextColor(dc, kRefusalText);
    }
    ::SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

// Handles buttons and accelerator keys alike, as both arrive with the command's id. An unknown id
// returns before the redraw.
void StationFrame::Command(int id) {
    // A disabled button's key does nothing either.
    const HWND button = ::GetDlgItem(window_, id);
    if (button != nullptr && !::IsWindowEnabled(button)) {
        return;
    }
    switch (id) {
        case kIdChooseImage:
            PickImage();
            break;
        case kIdArm:
            model_.ToggleArm();
            break;
        case kIdWriteAll:
            model_.WriteAll();
            break;
        case kIdWriteAgain:
            model_.WriteAgain();
            break;
        default:
            return;
    }
    // Shows the effect at once instead of at the next timer tick.
    ShowBoard();
}

// When AskToClose returns false the window stays, and RunEnded destroys it later.
void StationFrame::Close() {
    // The running jobs end first; the window closes when the run has ended.
    if (model_.AskToClose()) {
        ::DestroyWindow(window_);
    }
}

LRESULT CALLBACK StationFrame::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return RouteMessage(window, message, wParam, lParam, &StationFrame::Handle);
}

LRESULT StationFrame::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            Command(LOWORD(wParam));
            return 0;
        case WM_TIMER:
            Refresh();
            return 0;
        case kRunEndedMessage:
            RunEnded();
            return 0;
        case WM_SIZE:
            LayOut();
            return 0;
        case WM_DPICHANGED: {
            // The fonts are replaced before the resize, because its WM_SIZE already runs LayOut,
            // which hands them to the tiles.
            UseDpi(HIWORD(wParam));
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            // Needed even after the resize above: if the suggested size equals the present one, no
            // WM_SIZE arrives.
            LayOut();
            return 0;
        }
        case WM_CTLCOLORSTATIC:
            return PaintStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_CLOSE:
            Close();
            // Returning without DefWindowProcW matters, as that would destroy the window while
            // jobs still run.
            return 0;
        case WM_DESTROY:
            ::KillTimer(window_, kRepaintTimer);
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(window_, message, wParam, lParam);
    }
}

}  // namespace korvalin::win32
