// What the window-driving programs share.
#include "tests/win32/ui_check_support.h"

#include <cstdio>
#include <cwchar>
#include <string_view>
#include <thread>

#include "win32/wide_text.h"

namespace korvalin::test {

// Polls windows of another process and reads their texts, so that a check can wait for a state and
// then report it. Messages go out with a timeout, so a hung window yields an empty text and the
// polling goes on. The dialog finders hand a search struct to a Windows enumeration callback,
// which fills in the result; Check keeps the verdict.
bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(kPoll);
    }
    // One last look: the condition may have come true during the final sleep, or while a slow call
    // ran past the deadline.
    return condition();
}

std::string TextOf(HWND control) {
    DWORD_PTR length = 0;
    if (control == nullptr || !::SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0,
                                                     SMTO_ABORTIFHUNG, kReplyMs, &length)) {
        return {};
    }
    // WM_GETTEXTLENGTH leaves out the terminating zero, but WM_GETTEXT writes it and counts it in
    // the buffer size.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    ::SendMessageTimeoutW(control, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                          SMTO_ABORTIFHUNG, kReplyMs, &got);
    // Cuts off the terminator, and the surplus if the text shrank between the two messages. After
    // a timeout got is still 0, so the result is empty.
    text.resize(got);
    return win32::Utf8(text);
}

std::string TextOf(HWND parent, int id) {
    return TextOf(::GetDlgItem(parent, id));
}

namespace {

bool IsDialog(HWND window) {
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    return std::wstring_view(name) == L"#32770";
}

struct OwnedSearch {
    HWND Owner;
    HWND Found;
};

BOOL CALLBACK FindOwned(HWND window, LPARAM searchParam) {
    auto* search = reinterpret_cast<OwnedSearch*>(searchParam);
    if (IsDialog(window) && ::GetWindow(window, GW_OWNER) == search->Owner) {
        search->Found = window;
        // FALSE ends the enumeration, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

struct ProgramSearch {
    DWORD Process;
    HWND Found;
};

BOOL CALLBACK FindOfProgram(HWND window, LPARAM searchParam) {
    auto* search = reinterpret_cast<ProgramSearch*>(searchParam);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (IsDialog(window) && process == search->Process) {
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK AppendStaticText(HWND control, LPARAM textParam) {
    auto* text = reinterpret_cast<std::string*>(textParam);
    wchar_t name[16] = {};
    ::GetClassNameW(control, name, 16);
    const std::string said = TextOf(control);
    // Window class names ignore case, so the comparison does too.
    if (_wcsicmp(name, L"Static") == 0 && !said.empty()) {
        *text += (text->empty() ? "" : "\n") + said;
    }
    return TRUE;
}

}  // namespace

HWND OwnedDialog(HWND owner) {
    OwnedSearch search{owner, nullptr};
    ::EnumWindows(&FindOwned, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

HWND ProgramDialog(DWORD process) {
    ProgramSearch search{process, nullptr};
    ::EnumWindows(&FindOfProgram, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

std::string DialogText(HWND box) {
    std::string text;
    ::EnumChildWindows(box, &AppendStaticText, reinterpret_cast<LPARAM>(&text));
    return text;
}

void Check::That(bool holds, const std::string& what) {
    std::fprintf(holds ? stdout : stderr, "%s: %s\n", holds ? "seen" : "NOT SEEN", what.c_str());
    // A failure sticks: later checks that hold do not clear it.
    failed_ = failed_ || !holds;
}

}  // namespace korvalin::test
