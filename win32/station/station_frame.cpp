// The station window: its header, its tiles and the run behind them.
#include "win32/station/station_frame.h"

#include <commdlg.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "history/history_row.h"
#include "station_view/station_lines.h"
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
constexpr UINT_PTR kRepaintTimer = 1;
// Posted by the station's thread when its run has ended.
constexpr UINT kRunEndedMessage = WM_APP + 1;

// The window's client area as designed, in 96-dpi pixels.
constexpr int kDesignWidth = 1280;
constexpr int kDesignHeight = 800;
constexpr int kMargin = 8;
constexpr int kButtonHeight = 28;
constexpr int kLineHeight = 24;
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
constexpr std::array kCommands = {
    HeaderCommand{kIdChooseImage, TextId::StationChooseImage, VK_F2, "F2", 180},
    HeaderCommand{kIdArm, TextId::StationArm, VK_F3, "F3", 260},
    HeaderCommand{kIdWriteAll, TextId::StationWriteAll, VK_F5, "F5", 260},
    HeaderCommand{kIdWriteAgain, TextId::StationWriteAgain, VK_F6, "F6", 180},
};

std::string Caption(TextId words, const HeaderCommand& command) {
    return OperatorText(words) + " (" + command.KeyName + ")";
}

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

}  // namespace

StationFrame::StationFrame(StationFrameDeps deps)
    : deps_(std::move(deps)),
      openedAt_(std::chrono::steady_clock::now()),
      board_(deps_.Config.Slots),
      armed_(deps_.Arm) {}

StationFrame::~StationFrame() {
    runner_.Join();
    if (keys_ != nullptr) {
        ::DestroyAcceleratorTable(keys_);
    }
}

void StationFrame::Register(HINSTANCE instance) {
    WNDCLASSEXW frameClass{};
    frameClass.cbSize = sizeof(frameClass);
    frameClass.lpfnWndProc = &StationFrame::Proc;
    frameClass.hInstance = instance;
    frameClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    frameClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    frameClass.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    frameClass.lpszClassName = kStationClass;
    ::RegisterClassExW(&frameClass);
    TileView::Register(instance);
}

bool StationFrame::Open(HINSTANCE instance, int show) {
    const std::wstring title = Wide(OperatorText(TextId::StationWindowTitle, {deps_.Config.Name}));
    window_ = ::CreateWindowExW(0, kStationClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                instance, this);
    if (window_ == nullptr) {
        return false;
    }
    std::array<ACCEL, kCommands.size()> keys{};
    for (size_t i = 0; i < kCommands.size(); ++i) {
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
    if (!deps_.ImagePath.empty()) {
        ChooseImage(deps_.ImagePath);
    }
    if (image_.Image == nullptr) {
        // The attached devices are listed and shown; none is written until an image is chosen.
        if (armed_) {
            RefuseArming();
        }
        StartRun(false);
    }
    ShowBoard();
    ::ShowWindow(window_, show);
    return true;
}

void StationFrame::BuildHeader() {
    imageLine_ = MakeControl(window_, {L"STATIC", kIdImageLine, SS_LEFT, ImageHeaderLine(image_)});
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
    area.Height = std::max(0, height - kTilesTop - kMargin);
    const TileGrid grid = LayTiles(static_cast<int>(tiles_.size()), area);
    if (grid.Columns == 0) {
        return;
    }
    const int cellWidth = std::max(area.MinTileWidth, area.Width / grid.Columns);
    const int cellHeight = std::max(area.MinTileHeight, area.Height / std::max(1, grid.Rows));
    for (size_t i = 0; i < tiles_.size(); ++i) {
        const int row = static_cast<int>(i) / grid.Columns;
        const int column = static_cast<int>(i) % grid.Columns;
        tiles_[i]->Place({kMargin + column * cellWidth, kTilesTop + row * cellHeight,
                          cellWidth - kTileGap, cellHeight - kTileGap},
                         scale, fonts_);
    }
}

StationTime StationFrame::Now() const {
    return std::chrono::duration_cast<StationTime>(std::chrono::steady_clock::now() - openedAt_);
}

void StationFrame::PickImage() {
    std::array<wchar_t, MAX_PATH> path{};
    const std::wstring title = Wide(OperatorText(TextId::StationChooseImage));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = L"*.eraw\0*.eraw\0";
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // The dialog's loop runs on: a window closing meanwhile starts no run.
    if (::GetOpenFileNameW(&dialog) && !closing_) {
        // Paths inside the program are in its 8-bit encoding, as the command line gives them.
        ChooseImage(std::filesystem::path(path.data()).string());
    }
}

bool StationFrame::ChooseImage(const std::string& path) {
    // While a tile shows a job the operator is told to wait for it. The board may be a moment
    // old: a job that started since keeps its own image, and the station takes the new one for
    // its next turns.
    const auto writing = [](const TileState& tile) { return tile.Phase == TilePhase::Writing; };
    if (std::any_of(board_.Tiles().begin(), board_.Tiles().end(), writing)) {
        runNote_ = OperatorText(TextId::StationImageBusy);
        ShowBoard();
        return false;
    }
    StationImage loaded = LoadStationImage(path);
    if (loaded.Image == nullptr) {
        // The image line keeps naming the image that is still written.
        ShowText(imageRefusal_, loaded.Error);
        ShowControl(imageRefusal_, true);
        std::fprintf(stderr, "korvalin-station: %s\n", loaded.Error.c_str());
        return false;
    }
    image_ = std::move(loaded);
    ShowControl(imageRefusal_, false);
    ShowText(imageLine_, ImageHeaderLine(image_));
    runNote_.clear();  // a refusal for want of an image no longer holds
    board_.SetImageLabel(image_.Label);
    if (runner_.Running()) {
        // Taken by the station between its turns: this thread never waits for it.
        runner_.ChangeImage(image_.Image);
    } else {
        StartRun(armed_);
    }
    ShowBoard();
    return true;
}

void StationFrame::RefuseArming() {
    armed_ = false;
    runNote_ = OperatorText(TextId::StationArmNeedsImage);
}

void StationFrame::ToggleArm() {
    if (!armed_ && image_.Image == nullptr) {
        RefuseArming();
    } else {
        armed_ = !armed_;
        runner_.Arm(armed_);
    }
    ShowBoard();
}

void StationFrame::WriteAll() {
    if (image_.Image != nullptr) {  // without one the run only lists the devices
        runner_.WriteAttached();
    }
}

void StationFrame::WriteAgain() {
    const std::vector<std::string> again = board_.ToWriteAgain();
    if (!again.empty() && image_.Image != nullptr) {
        runner_.WriteAttached(again);
    }
}

void StationFrame::StartRun(bool armed) {
    runner_.Join();
    Refresh();  // the last events of the run before
    StationRunSetup setup;
    setup.Backend = deps_.Backend;
    setup.Events = [this](StationEvent event) { inbox_.Put(std::move(event)); };
    // Without an image the run only lists the devices: it has nothing to write.
    const bool canWrite = image_.Image != nullptr;
    setup.Options.Action = canWrite ? StationAction::Write : StationAction::Identify;
    setup.Options.All = true;
    setup.Options.Wait = true;
    setup.Options.Armed = armed && canWrite;
    setup.Options.CheckVersion = deps_.CheckVersion;
    setup.Options.Source = kSourceStation;
    setup.Image = image_.Image;
    const HWND window = window_;
    runner_.Start(std::move(setup), [window] { ::PostMessageW(window, kRunEndedMessage, 0, 0); });
}

void StationFrame::RunEnded() {
    Refresh();
    if (closing_) {
        ::DestroyWindow(window_);
    }
}

void StationFrame::Refresh() {
    const StationTime now = Now();
    for (const StationEvent& event : inbox_.Take()) {
        board_.Apply(event, now);
    }
    ShowBoard();
}

void StationFrame::ShowBoard() {
    bool added = false;
    while (tiles_.size() < board_.Tiles().size()) {
        const int id = kIdFirstTile + static_cast<int>(tiles_.size());
        tiles_.push_back(std::make_unique<TileView>(
            window_, id, [this](const std::string& serial) { runner_.Stop(serial); }));
        added = true;
    }
    if (added) {
        LayOut();
    }
    const StationTime now = Now();
    for (size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i]->Show(board_.Tiles()[i], now);
    }
    ShowText(counters_, CountersLine(board_.Counters(), now));
    ShowText(arm_, Caption(armed_ ? TextId::StationDisarm : TextId::StationArm, CommandOf(kIdArm)));
    const std::string armedState =
        OperatorText(armed_ ? TextId::StationArmedState : TextId::StationNotArmedState);
    if (ReadText(armedState_) != armedState) {
        ShowText(armedState_, armedState);
        ::InvalidateRect(armedState_, nullptr, TRUE);  // its colour changes with its words
    }
    const bool running = runner_.Running();
    const bool canWrite = running && image_.Image != nullptr;
    EnableControl(arm_, running);
    EnableControl(writeAll_, canWrite);
    EnableControl(writeAgain_, canWrite && !board_.ToWriteAgain().empty());
    if (!runNote_.empty()) {
        ShowText(runMessage_, runNote_);
    } else if (!board_.RunMessages().empty()) {
        ShowText(runMessage_, board_.RunMessages().back());
    }
}

LRESULT StationFrame::PaintStatic(HDC dc, HWND control) {
    if (control == armedState_) {
        const COLORREF back = armed_ ? kArmedBack : kNotArmedBack;
        ::SetTextColor(dc, armed_ ? kArmedText : kNotArmedText);
        ::SetBkColor(dc, back);
        ::SetDCBrushColor(dc, back);
        return reinterpret_cast<LRESULT>(::GetStockObject(DC_BRUSH));
    }
    if (control == imageRefusal_) {
        ::SetTextColor(dc, kRefusalText);
    }
    ::SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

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
            ToggleArm();
            break;
        case kIdWriteAll:
            WriteAll();
            break;
        case kIdWriteAgain:
            WriteAgain();
            break;
        default:
            break;
    }
}

void StationFrame::Close() {
    if (runner_.Running()) {
        // The running jobs end first; the window closes when the run has ended.
        closing_ = true;
        runner_.Interrupt();
        return;
    }
    ::DestroyWindow(window_);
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
            UseDpi(HIWORD(wParam));
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            LayOut();
            return 0;
        }
        case WM_CTLCOLORSTATIC:
            return PaintStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_CLOSE:
            Close();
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
