// The windows' fonts: Tahoma in a given point size at the window's dpi, freed with their owner.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace korvalin::win32 {

struct FontDeleter {
    void operator()(HFONT font) const { ::DeleteObject(font); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

inline constexpr int kNormalPoints = 8;  // the system dialogs' Tahoma 8

Font MakeTahoma(int points, bool bold, UINT dpi);

// Sets the font on a control; the control does not own it.
void UseFont(HWND control, HFONT font);

}  // namespace korvalin::win32
