// What the window-driving programs share.
#include "tests/win32/ui_check_support.h"

#include <cstdio>
#include <thread>

#include "win32/wide_text.h"

namespace korvalin::test {

bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return condition();
}

std::string TextOf(HWND control) {
    DWORD_PTR length = 0;
    if (control == nullptr || !::SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0,
                                                     SMTO_ABORTIFHUNG, kReplyMs, &length)) {
        return {};
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    ::SendMessageTimeoutW(control, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                          SMTO_ABORTIFHUNG, kReplyMs, &got);
    text.resize(got);
    return win32::Utf8(text);
}

std::string TextOf(HWND parent, int id) {
    return TextOf(::GetDlgItem(parent, id));
}

void Check::That(bool holds, const std::string& what) {
    std::fprintf(holds ? stdout : stderr, "%s: %s\n", holds ? "seen" : "NOT SEEN", what.c_str());
    failed_ = failed_ || !holds;
}

}  // namespace korvalin::test
