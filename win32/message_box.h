// The operator's message boxes, with UTF-8 texts.
#pragma once

#include <windows.h>

#include <string>

namespace korvalin::win32 {

enum class BoxKind { Information, Error };

void ShowMessageBox(HWND owner, const std::string& title, const std::string& text, BoxKind kind);

}  // namespace korvalin::win32
