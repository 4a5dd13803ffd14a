// What the window does for the model (IFormHost): message boxes, the file dialogs, tones, the
// device-search timer, work posted from other threads, and the close.
#include <windows.h>

#include <commdlg.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "station/device_constants.h"
#include "text/render.h"
#include "win32/form/form_window.h"
#include "win32/wide_text.h"

namespace korvalin::win32 {
namespace {

constexpr DWORD kLongestPath = 32768;  // the longest path Windows accepts, in UTF-16 units

// A dialog's filter list: each name, then its pattern, each ended by a zero, and a zero at the end.
std::wstring Filters(std::initializer_list<std::pair<TextId, const wchar_t*>> filters) {
    std::wstring list;
    for (const auto& [name, pattern] : filters) {
        list += Wide(OperatorText(name));
        list += L'\0';
        list += pattern;
        list += L'\0';
    }
    return list;
}

}  // namespace

// MessageBoxW runs its own loop, which delivers the work posted to the window meanwhile.
void FormWindow::ShowMessage(MessageOwner owner, MessageIcon icon, const std::string& text) {
    const HWND parent = owner == MessageOwner::Window ? window_ : nullptr;
    const UINT kind = icon == MessageIcon::Critical ? MB_ICONERROR : MB_ICONINFORMATION;
    ::MessageBoxW(parent, Wide(text).c_str(), L"Korvalin", MB_OK | kind);
}

std::optional<std::string> FormWindow::RunFileDialog(FileDialogKind kind) {
    std::vector<wchar_t> path(kLongestPath, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window_;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = kLongestPath;
    dialog.nFilterIndex = 1;
    BOOL chosen = FALSE;
    if (kind == FileDialogKind::OpenImage) {
        const std::wstring filters = Filters({{TextId::FormImageFilter, L"*.eraw"},
                                              {TextId::FormRawFilter, L"*.raw"},
                                              {TextId::FormAnyFilter, L"*.*"}});
        dialog.lpstrFilter = filters.c_str();
        dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                       OFN_NOCHANGEDIR;
        chosen = ::GetOpenFileNameW(&dialog);
    } else {
        const std::wstring filters = Filters({{TextId::TextFilesFilter, L"*.txt"}});
        dialog.lpstrFilter = filters.c_str();
        dialog.lpstrDefExt = L"txt";  // added to a name typed without one
        dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                       OFN_NOCHANGEDIR;
        chosen = ::GetSaveFileNameW(&dialog);
    }
    if (chosen == FALSE) {
        return std::nullopt;
    }
    try {
        return std::filesystem::path(path.data()).string();  // the system's 8-bit bytes
    } catch (const std::exception&) {
        return Utf8(path.data());
    }
}

void FormWindow::Beep(uint32_t frequencyHz, uint32_t durationMs) {
    ::Beep(frequencyHz, durationMs);
}

void FormWindow::StartSearchTimer() {
    if (window_ != nullptr) {
        ::SetTimer(window_, kSearchTimer, static_cast<UINT>(kSettleTime.count()), nullptr);
    }
}

void FormWindow::StopSearchTimer() {
    if (window_ != nullptr) {
        ::KillTimer(window_, kSearchTimer);
    }
}

void FormWindow::Post(std::function<void()> call) {
    HWND window = nullptr;
    {
        const std::lock_guard<std::mutex> lock(postedMutex_);
        if (gone_) {
            return;
        }
        posted_.push_back(std::move(call));
        window = window_;
    }
    ::PostMessageW(window, kPostedMessage, 0, 0);
}

void FormWindow::RunPosted() {
    for (;;) {
        std::function<void()> call;
        {
            const std::lock_guard<std::mutex> lock(postedMutex_);
            if (gone_ || posted_.empty()) {
                return;
            }
            call = std::move(posted_.front());
            posted_.pop_front();
        }
        call();
    }
}

void FormWindow::CloseSoon() {
    if (window_ != nullptr) {
        ::PostMessageW(window_, WM_CLOSE, 0, 0);
    }
}

}  // namespace korvalin::win32
