// MessageBoxW with the program's texts.
#include "win32/message_box.h"

#include "win32/wide_text.h"

namespace korvalin::win32 {

// Shows a box with one OK button and waits until it is dismissed; only BoxKind::Error gets the
// error icon.
void ShowMessageBox(HWND owner, const std::string& title, const std::string& text, BoxKind kind) {
    const UINT icon = kind == BoxKind::Error ? MB_ICONERROR : MB_ICONINFORMATION;
    ::MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(), MB_OK | icon);
}

}  // namespace korvalin::win32
