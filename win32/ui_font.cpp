// Creating the Tahoma fonts.
#include "win32/ui_font.h"

#include <cwchar>

namespace korvalin::win32 {

namespace {
constexpr int kPointsPerInch = 72;
}  // namespace

Font MakeTahoma(int points, bool bold, UINT dpi) {
    LOGFONTW font{};
    // A negative height asks for the character height, as a point size means.
    font.lfHeight = -::MulDiv(points, static_cast<int>(dpi), kPointsPerInch);
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    std::wcsncpy(font.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
    return Font(::CreateFontIndirectW(&font));
}

void UseFont(HWND control, HFONT font) {
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

}  // namespace korvalin::win32
