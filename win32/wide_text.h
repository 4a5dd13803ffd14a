// Text at the Windows API's edge: the program keeps UTF-8 inside and hands the controls UTF-16.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace korvalin::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// A control's text as UTF-8, and a new one set only when it differs (no flicker on repaints).
std::string ReadText(HWND control);
void ShowText(HWND control, const std::string& utf8);

}  // namespace korvalin::win32
