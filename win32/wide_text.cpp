// UTF-8 to UTF-16 and back with the system's own converters.
#include "win32/wide_text.h"

#include <vector>

namespace korvalin::win32 {

// Converts in two passes, the first measuring and the second filling a string of exactly that
// length; ReadText and ShowText build on this. The size is passed explicitly, so no terminator is
// counted. Empty input returns early because the system converters treat a size of 0 as an error.
std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    // The byte count can exceed the UTF-16 count: one unit for é becomes two bytes.
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string ReadText(HWND control) {
    const int length = ::GetWindowTextLengthW(control);
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    // The reported length may be larger than the text, so the count actually copied sets the end.
    const int got = ::GetWindowTextW(control, text.data(), length + 1);
    return Utf8(std::wstring_view(text.data(), static_cast<size_t>(got)));
}

// Compares with what the control holds now, so callers need no copy of the last text.
void ShowText(HWND control, const std::string& utf8) {
    if (ReadText(control) != utf8) {
        ::SetWindowTextW(control, Wide(utf8).c_str());
    }
}

}  // namespace korvalin::win32
