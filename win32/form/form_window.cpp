// The window's controls, layout and painting, and the input it forwards to the model.
#include "win32/form/form_window.h"

#include <commctrl.h>
#include <dbt.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "form/window_position.h"
#include "text/render.h"
#include "win32/controls.h"
#include "win32/dpi_scale.h"
#include "win32/wide_text.h"
#include "win32/window_route.h"

namespace korvalin::win32 {
namespace {

// Shows the model's state in a native window and hands the operator's input back to the model.
// Open builds the controls first, then the model, then paints; from there Paint brings states in,
// while Handle, Command and PreviewKey carry messages out. Register must have run before Open.
// While painting_ is set, notifications caused by Paint itself are dropped, and painted_ keeps the
// last state so that unchanged parts are left alone. model_ is null until the controls exist and
// window_ is null once the window is gone, so the handlers test for both.
constexpr wchar_t kFormClass[] = L"TMainForm";
// The style of the window: a fixed width (kept by WM_GETMINMAXINFO), no maximize.
constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME;

// A path as the system's 8-bit bytes, shown in UTF-16, and back.
std::wstring PathText(const std::string& path) {
    try {
        return std::filesystem::path(path).wstring();
    } catch (const std::exception&) {
        // Bytes that the system's encoding cannot convert must not stop the painting, so the path
        // is still shown by the other conversion.
        return Wide(path);
    }
}

std::string PathBytes(const std::wstring& text) {
    try {
        return std::filesystem::path(text).string();
    } catch (const std::exception&) {
        return Utf8(text);  // a name the 8-bit encoding cannot hold
    }
}

std::wstring ControlText(HWND control) {
    // The reported length leaves out the terminating null, but GetWindowTextW writes it, hence one
    // more.
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    // Cut to the count really copied: this drops the terminator, and the reported length may be
    // larger than the text.
    text.resize(
        static_cast<size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The usable areas of the screens, the primary first.
BOOL CALLBACK AddScreen(HMONITOR monitor, HDC /*dc*/, LPRECT /*rect*/, LPARAM screens) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (::GetMonitorInfoW(monitor, &info) != FALSE) {
        // The work area leaves out the taskbar.
        const RECT& area = info.rcWork;
        const ScreenRect rect{area.left, area.top, area.right - area.left, area.bottom - area.top};
        // The caller's vector travels as an LPARAM; EnumDisplayMonitors returns after the last
        // callback, so the address stays valid.
        auto& list = *reinterpret_cast<std::vector<ScreenRect>*>(screens);
        // The system gives no fixed order, so the primary screen is put in front whenever it turns
        // up.
        list.insert((info.dwFlags & MONITORINFOF_PRIMARY) != 0 ? list.begin() : list.end(), rect);
    }
    // TRUE goes on to the next screen, also after one that could not be read.
    return TRUE;
}

}  // namespace

// After a normal close WM_NCDESTROY has set window_ to null and nothing is left to do. When Open
// has thrown, the window is still there; its WM_DESTROY then arrives while the members are alive,
// since they are destroyed after this body.
FormWindow::~FormWindow() {
    if (window_ != nullptr) {
        ::DestroyWindow(window_);
    }
}

void FormWindow::Register(HINSTANCE instance) {
    RegisterMainWindowClass(instance, kFormClass, &FormWindow::Proc);
}

void FormWindow::Open(HINSTANCE instance, MainFormModelDeps deps, int show) {
    // WS_EX_CONTROLPARENT lets the dialog keys move between the children. The default size given
    // here does not last: PaintLogPanel sets the real one before the window is shown.
    window_ = ::CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, L"Korvalin", kFormStyle,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                nullptr, instance, this);
    if (window_ == nullptr) {
        throw std::runtime_error("CreateWindowExW failed");
    }
    BuildControls();
    UseDpi(DpiScale::Of(window_).Dpi());
    // The device-search timer starts counting as the window is built, before the model.
    StartSearchTimer();
    // The constructor may throw, for instance on a bench file it refuses; model_ then stays null
    // and the exception reaches main, which shows it.
    model_ = std::make_unique<MainFormModel>(static_cast<IFormHost&>(*this), std::move(deps));
    Paint(model_->State());
    model_->FormShow();
    // Until now Paint has left the log panel alone. PaintLogPanel is called once directly, because
    // it has to set the window's size even when panelOpen_ already matches.
    shown_ = true;
    PaintLogPanel(model_->State().LogVisible);
    // Comes after the panel, since the placing needs the final outer size, and before ShowWindow,
    // so that the window does not jump.
    RestorePosition();
    ::ShowWindow(window_, show);
}

void FormWindow::BuildControls() {
    // Creation order is the tab order, so the order of kFormControls matters.
    for (const FormControl& control : kFormControls) {
        const std::string caption = control.HasCaption ? OperatorText(control.Caption) : "";
        controls_[control.Id] =
            MakeControl(window_, {control.ClassName, control.Id, control.Style, caption});
    }
    ShowText(Control(kIdOpenImage), "...");
    ::SendMessageW(Control(kIdProgress), PBM_SETRANGE32, 0, 100);
    ::SendMessageW(Control(kIdLog), EM_SETLIMITTEXT, 0, 0);  // no limit but memory's
    ShowControl(Control(kIdMessage), false);
    // The hint on "...".
    tooltip_ = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                 window_, nullptr, nullptr, nullptr);
    // The structure wants a writable pointer, hence a local that is not const. The tooltip keeps
    // its own copy, so the local may end with this method.
    std::wstring hint = Wide(OperatorText(TextId::FormOpenImageHint));
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // uId is a window handle rather than a number, and the tooltip watches that button's mouse
    // messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(Control(kIdOpenImage));
    tool.lpszText = hint.data();
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Runs when the window opens and again when it moves to a screen of another dpi. fonts_ owns the
// fonts and the controls merely borrow them, so after the old ones are dropped each control is
// given its new one.
void FormWindow::UseDpi(UINT dpi) {
    dpi_ = dpi;
    fonts_.clear();
    // Must name every FormFont: the at() below throws for one that is missing.
    for (const FormFont font :
         {FormFont::Caption, FormFont::Value, FormFont::Window, FormFont::Message}) {
        fonts_[font] = MakeTahoma(PointsOf(font), IsBold(font), dpi);
    }
    for (const FormControl& control : kFormControls) {
        UseFont(Control(control.Id), fonts_.at(control.Font).get());
    }
    LayOut();
}

// Every control at its designed place; the log and its buttons follow the lower edge.
void FormWindow::LayOut() {
    const DpiScale scale(dpi_);
    RECT client{};
    ::GetClientRect(window_, &client);
    // How far the client area is from the drawn 465 pixels. With the log opened at its usual 331,
    // dh is -134: the log shrinks from 267 to 133 and its buttons move up from 437 to 303.
    const int dh = scale.Design(client.bottom) - kFormDesignClientHeight;
    for (const FormControl& control : kFormControls) {
        DesignRect place = control.Place;
        if (control.Id == kIdLog) {
            // In the compact window dh is -309, which would give the log a height of -42; it is
            // held at 0.
            place.Height = std::max(0, place.Height + dh);
        } else if (control.Id == kIdClearLog || control.Id == kIdSaveLog) {
            place.Top += dh;
        }
        scale.Place(Control(control.Id), place);
    }
}

int FormWindow::ClientHeightFor(bool logVisible) const {
    return logVisible ? kFormLogClientHeight : kFormCompactClientHeight;
}

void FormWindow::Paint(const MainFormState& state) {
    if (window_ == nullptr) {
        return;
    }
    // Appending to the log makes the edit control send EN_CHANGE at once, inside this call.
    // Without the flag Command would take it for the operator's typing and send it back to the
    // model.
    painting_ = true;
    ShowText(Control(kIdSerial), state.Serial);
    ShowText(Control(kIdDeviceVersion), state.DeviceVersion);
    ShowText(Control(kIdLoaderVersion), state.LoaderVersion);
    ShowText(Control(kIdImageVersion), state.ImageVersion);
    ShowText(Control(kIdImageDate), state.ImageDate);
    PaintPathBox(state);
    ShowControl(Control(kIdImagePath), state.FileSelectorShown);
    EnableControl(Control(kIdImagePath), state.FileSelectorShown);
    ShowControl(Control(kIdOpenImage), state.FileSelectorShown);
    EnableControl(Control(kIdWrite), state.LoadEnabled);
    EnableControl(Control(kIdOpenImage), state.FwOpenEnabled);
    ::SendMessageW(Control(kIdProgress), PBM_SETPOS, static_cast<WPARAM>(state.Progress), 0);
    const HWND message = Control(kIdMessage);
    // The colour is not part of the control's text, so a change has to force a redraw;
    // WM_CTLCOLORSTATIC then asks PaintStatic for the new one.
    if (colour_ != state.Colour) {
        colour_ = state.Colour;
        ::InvalidateRect(message, nullptr, TRUE);
    }
    ShowText(message, state.MessageShown ? state.Message : std::string());
    ShowControl(message, state.MessageShown);
    // Runs on a change alone, because PaintLogPanel sets the height afresh and would undo the one
    // the operator has dragged.
    if (shown_ && panelOpen_ != state.LogVisible) {
        PaintLogPanel(state.LogVisible);
    }
    PaintLog(state);
    ShowText(window_, state.Caption);
    // Replaced last: PaintPathBox and PaintLog above compare the new state with the previous one.
    painted_ = state;
    painted_->Log.clear();  // the log is followed by its count alone
    painting_ = false;
}

// The recent files as the box's list; the box's text as the model has it, set only when it
// changed, so that the operator's own typing stays as typed.
void FormWindow::PaintPathBox(const MainFormState& state) {
    const HWND box = Control(kIdImagePath);
    if (!painted_ || painted_->RecentFiles != state.RecentFiles) {
        // CB_RESETCONTENT empties the edit field along with the list, so the text is saved here
        // and put back afterwards.
        const std::wstring text = ControlText(box);
        ::SendMessageW(box, CB_RESETCONTENT, 0, 0);
        for (const std::string& path : state.RecentFiles) {
            ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PathText(path).c_str()));
        }
        ::SetWindowTextW(box, text.c_str());
    }
    if (!painted_ || painted_->ImagePath != state.ImagePath) {
        ::SetWindowTextW(box, PathText(state.ImagePath).c_str());
    }
}

// Lines are appended as they come; a cleared log is shown afresh.
void FormWindow::PaintLog(const MainFormState& state) {
    const HWND log = Control(kIdLog);
    // The count of clears is compared because sizes are not enough: five lines cleared and
    // replaced by five others between two paints would look unchanged.
    if (painted_ && painted_->LogClears != state.LogClears) {
        ::SetWindowTextW(log, L"");
        logLinesShown_ = 0;
    }
    // Nothing new to append. If the model now holds fewer lines, the count follows it down, so
    // that later lines are still added.
    if (logLinesShown_ >= state.Log.size()) {
        logLinesShown_ = state.Log.size();
        return;
    }
    std::wstring added;
    for (size_t i = logLinesShown_; i < state.Log.size(); ++i) {
        // The break goes before a line, not after it, so the text has no trailing break and
        // LogEdited splits it back into the same number of lines.
        if (i > 0) {
            added += L"\r\n";
        }
        added += Wide(state.Log[i]);
    }
    // An empty selection at the end makes EM_REPLACESEL append instead of overwriting what the
    // operator has selected.
    const int end = ::GetWindowTextLengthW(log);
    ::SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(end), end);
    ::SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
    logLinesShown_ = state.Log.size();
}

// Compact: the log hidden and the height fixed. Open: the log's height, resizable down to the
// least height.
void FormWindow::PaintLogPanel(bool logVisible) {
    // Set before the resize below, which makes the system ask for WM_GETMINMAXINFO: with the old
    // value, opening the log would be held to the compact height.
    panelOpen_ = logVisible;
    ShowText(Control(kIdHideLog),
             OperatorText(logVisible ? TextId::FormHideLog : TextId::FormShowLog));
    ShowControl(Control(kIdLog), logVisible);
    ShowControl(Control(kIdClearLog), logVisible);
    ShowControl(Control(kIdSaveLog), logVisible);
    const SIZE frame =
        DpiScale(dpi_).FrameFor(kFormClientWidth, ClientHeightFor(logVisible), kFormStyle);
    ::SetWindowPos(window_, nullptr, 0, 0, frame.cx, frame.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::RestorePosition() {
    const std::optional<WindowPlace> saved = model_->PositionToRestore();
    // Without a saved place the window stays where the system put it.
    if (!saved) {
        return;
    }
    RECT outer{};
    ::GetWindowRect(window_, &outer);
    std::vector<ScreenRect> screens;
    ::EnumDisplayMonitors(nullptr, nullptr, &AddScreen, reinterpret_cast<LPARAM>(&screens));
    const int titleBar = ::GetSystemMetrics(SM_CYCAPTION) + ::GetSystemMetrics(SM_CYFRAME);
    const ScreenRect placed =
        PlaceOnScreen({saved->Left, saved->Top, outer.right - outer.left, outer.bottom - outer.top},
                      titleBar, screens);
    ::SetWindowPos(window_, nullptr, placed.Left, placed.Top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// True means that the model took the key, and the message loop then drops the message. It has to
// run before IsDialogMessageW, which may use up keys itself.
bool FormWindow::PreviewKey(const MSG& message) {
    // Alt combinations arrive as WM_SYSKEYDOWN. The IsChild test reaches down to the edit field
    // inside the combo box and leaves out keys typed in other windows of the thread.
    if ((message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) || model_ == nullptr ||
        (message.hwnd != window_ && ::IsChild(window_, message.hwnd) == FALSE)) {
        return false;
    }
    ChordKey key;
    key.Key = static_cast<int>(message.wParam);  // letters as their upper-case ASCII codes
    // The high bit marks a held key, which makes the value negative. GetKeyState gives the state
    // as of this message, even if the key has been released since.
    key.Ctrl = ::GetKeyState(VK_CONTROL) < 0;
    key.Alt = ::GetKeyState(VK_MENU) < 0;
    key.Shift = ::GetKeyState(VK_SHIFT) < 0;
    return model_->FormKeyDown(key);
}

void FormWindow::Command(int id, int code) {
    if (model_ == nullptr || painting_) {
        return;
    }
    switch (id) {
        case kIdOpenImage:
            model_->btnFwOpenClick();
            break;
        case kIdWrite:
            model_->btnLoadClick();
            break;
        case kIdHideLog:
            model_->btnHideLogClick();
            break;
        case kIdClearLog:
            model_->btnClearLogClick();
            break;
        case kIdSaveLog:
            model_->btnSaveLogClick();
            break;
        case kIdImagePath:
            if (code == CBN_EDITCHANGE) {
                // CBN_EDITCHANGE comes after the field has changed, so its text is already the new
                // one. At CBN_SELCHANGE the field still shows the old text, which is why the
                // branch below goes by the list index.
                model_->edFWFileChange(PathBytes(ControlText(Control(kIdImagePath))));
            } else if (code == CBN_SELCHANGE && painted_) {
                // A recent file picked: its bytes as the model listed them.
                const auto item =
                    static_cast<size_t>(::SendMessageW(Control(kIdImagePath), CB_GETCURSEL, 0, 0));
                // With nothing selected CB_GETCURSEL gives -1, which as a size_t is larger than
                // any list and fails this test. The index fits RecentFiles because PaintPathBox
                // adds the paths in that order and the box does not sort.
                if (item < painted_->RecentFiles.size()) {
                    model_->edFWFileChange(painted_->RecentFiles[item]);
                }
            }
            break;
        case kIdLog:
            if (code == EN_CHANGE) {
                LogEdited();
            }
            break;
        // Enter and Esc can arrive from IsDialogMessageW as IDOK and IDCANCEL, 1 and 2; the form's
        // ids start at 100, so they end here.
        default:
            break;
    }
}

// The operator edited the log: its lines as they stand now.
void FormWindow::LogEdited() {
    const std::string text = Utf8(ControlText(Control(kIdLog)));
    std::vector<std::string> lines;
    size_t start = 0;
    // An empty log gives no lines rather than one empty line. "a", a break and "b" give two lines,
    // and a break at the very end gives a last empty line.
    while (!text.empty()) {
        const size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    // Counted before the model is told: if it paints in answer, PaintLog finds these lines already
    // shown and does not append them again.
    logLinesShown_ = lines.size();
    model_->logMemoChange(std::move(lines));
}

LRESULT FormWindow::PaintStatic(HDC dc, HWND control) {
    if (control == Control(kIdMessage)) {
        ::SetTextColor(dc, colour_ == MessageColour::Error     ? kMessageRed
                           : colour_ == MessageColour::Success ? kMessageGreen
                                                               : kMessageMaroon);
    }
    ::SetBkMode(dc, TRANSPARENT);
    // The system owns this brush, so handing it out on each repaint leaks nothing. With the
    // transparent mode set above, the text stands on the dialog's own colour.
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT CALLBACK FormWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return RouteMessage(window, message, wParam, lParam, &FormWindow::Handle);
}

LRESULT FormWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            Command(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_TIMER:
            if (wParam == kSearchTimer) {
                // A window timer repeats until it is killed, so it is stopped before the model
                // acts.
                StopSearchTimer();  // single shot
                if (model_ != nullptr) {
                    model_->FindDevTimerTimer();
                }
            }
            return 0;
        case kPostedMessage:
            RunPosted();
            return 0;
        case WM_DEVICECHANGE:
            if (wParam == DBT_DEVNODES_CHANGED && model_ != nullptr) {
                model_->WMDeviceChange(static_cast<int>(wParam));
            }
            return TRUE;
        case WM_SIZE:
            LayOut();
            return 0;
        case WM_GETMINMAXINFO: {
            // The width is fixed; the height too while the log is hidden.
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            const DpiScale scale(dpi_);
            const SIZE least = scale.FrameFor(
                kFormClientWidth, panelOpen_ ? kFormLogMinClientHeight : kFormCompactClientHeight,
                kFormStyle);
            // Least and greatest width are the same, which fixes the width. The greatest height is
            // limited in the compact form alone; with the log open the system's own limit stays.
            limits->ptMinTrackSize = POINT{least.cx, least.cy};
            limits->ptMaxTrackSize.x = least.cx;
            if (!panelOpen_) {
                limits->ptMaxTrackSize.y = least.cy;
            }
            return 0;
        }
        case WM_DPICHANGED: {
            // The new dpi must be in place before the move, since the size limits asked for during
            // SetWindowPos are worked out from dpi_.
            UseDpi(HIWORD(wParam));
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CTLCOLORSTATIC:
            return PaintStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_CLOSE:
            // The model may refuse, and the window then stays open. The message is not passed on,
            // because the default handling would destroy the window regardless.
            if (model_ == nullptr || model_->FormCloseQuery()) {
                ::DestroyWindow(window_);
            }
            return 0;
        case WM_DESTROY: {
            RECT outer{};
            ::GetWindowRect(window_, &outer);
            if (model_ != nullptr) {
                // The window still exists here, so its place can be read. The top goes first, the
                // other way round from the rectangle in RestorePosition.
                model_->FormDestroy(WindowPlace{outer.top, outer.left});
            }
            {
                // The flag and the queue change under one lock, so another thread that takes it
                // sees either the window still in use or gone_ set with the queue emptied.
                const std::lock_guard<std::mutex> lock(postedMutex_);
                gone_ = true;
                posted_.clear();
            }
            ::KillTimer(window_, kSearchTimer);
            ::PostQuitMessage(0);
            return 0;
        }
        case WM_NCDESTROY: {
            // The last message to the window: the default handling still needs the handle, so
            // window_ is cleared afterwards. From then on Paint returns at once and the destructor
            // does nothing.
            const LRESULT result = ::DefWindowProcW(window_, message, wParam, lParam);
            window_ = nullptr;
            return result;
        }
        default:
            return ::DefWindowProcW(window_, message, wParam, lParam);
    }
}

}  // namespace korvalin::win32
