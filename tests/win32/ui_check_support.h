// What the programs that drive our windows from outside share: waiting for what the window shows,
// reading a control's text across processes, and saying what was seen.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

namespace korvalin::test {

// Wine starts slowly and the simulated devices write in real time: generous, and only an upper
// bound (every wait ends as soon as its condition holds).
inline constexpr auto kPatience = std::chrono::seconds(120);
inline constexpr auto kPoll = std::chrono::milliseconds(100);
inline constexpr UINT kReplyMs = 2000;  // a window that does not answer in this time is hung

// True as soon as condition holds; false when it still does not after kPatience.
bool WaitFor(const std::function<bool()>& condition);

// WM_GETTEXT crosses processes (GetWindowText does not ask another process's control).
std::string TextOf(HWND control);
// The text of the child control with this id.
std::string TextOf(HWND parent, int id);

// The dialog box (class #32770) the window owns, such as its message box; null when there is none.
HWND OwnedDialog(HWND owner);
// A dialog box of the program with this process id, whoever owns it; null when there is none.
HWND ProgramDialog(DWORD process);
// What a message box says: the text of its static controls (the icon's is empty), joined.
std::string DialogText(HWND box);

// Says each check on stdout when seen, on stderr when not, and remembers a failure.
class Check {
  public:
    void That(bool holds, const std::string& what);
    bool Failed() const { return failed_; }

  private:
    bool failed_ = false;
};

}  // namespace korvalin::test
