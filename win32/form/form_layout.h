// The one-device window's controls as data: their ids, classes, places in 96-dpi pixels and
// fonts, and the window's heights. Value labels grow to the room their designed place leaves,
// as self-sizing labels do.
#pragma once

#include <windows.h>

#include <array>

#include "text/text_id.h"
#include "win32/dpi_scale.h"
#include "win32/ui_font.h"

namespace korvalin::win32 {

enum FormControlId : int {
    kIdSerialCaption = 100,
    kIdSerial,
    kIdDeviceVersionCaption,
    kIdDeviceVersion,
    kIdImagePath,
    kIdOpenImage,
    kIdWrite,
    kIdImageDateCaption,
    kIdImageDate,
    kIdImageVersionCaption,
    kIdImageVersion,
    kIdProgress,
    kIdMessage,
    kIdHideLog,
    kIdLoaderVersionCaption,
    kIdLoaderVersion,
    kIdLog,
    kIdClearLog,
    kIdSaveLog,
};

// The window's fonts, Tahoma: the window's own (8 points, 11 pixels at 96 dpi) for the buttons, the
// path box, the log and the small labels; 12 points (16 pixels) for the captions; 10 points bold
// (13 pixels) for the values; 12 points bold for the message line.
enum class FormFont { Window, Caption, Value, Message };

constexpr int PointsOf(FormFont font) {
    switch (font) {
        case FormFont::Caption:
        case FormFont::Message:
            return 12;
        case FormFont::Value:
            return 10;
        case FormFont::Window:
            break;
    }
    return kNormalPoints;
}

constexpr bool IsBold(FormFont font) {
    return font == FormFont::Value || font == FormFont::Message;
}

struct FormControl {
    FormControlId Id;
    const wchar_t* ClassName;
    DWORD Style;
    DesignRect Place;
    FormFont Font;
    TextId Caption;  // the catalogue's text, when HasCaption
    bool HasCaption;
};

// A label that does not fit is cut at its end, never wrapped onto a hidden second line.
inline constexpr DWORD kLabel = SS_LEFTNOWORDWRAP | SS_NOPREFIX;
inline constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;

// In tab order for the controls that take the focus: "...", write, hide log, the log, clear, save,
// the path box.
inline constexpr std::array kFormControls = {
    FormControl{kIdOpenImage,
                L"BUTTON",
                kButton,
                {431, 34, 25, 25},
                FormFont::Window,
                TextId::Count,
                false},
    FormControl{kIdWrite,
                L"BUTTON",
                kButton | WS_DISABLED,
                {465, 34, 81, 25},
                FormFont::Window,
                TextId::FormWriteButton,
                true},
    FormControl{kIdHideLog,
                L"BUTTON",
                kButton,
                {8, 135, 117, 21},
                FormFont::Window,
                TextId::FormHideLog,
                true},
    FormControl{kIdLog,
                L"EDIT",
                ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
                {8, 162, 538, 267},
                FormFont::Window,
                TextId::Count,
                false},
    FormControl{kIdClearLog,
                L"BUTTON",
                kButton,
                {10, 437, 117, 20},
                FormFont::Window,
                TextId::FormClearLog,
                true},
    FormControl{kIdSaveLog,
                L"BUTTON",
                kButton,
                {142, 437, 117, 20},
                FormFont::Window,
                TextId::SaveLogToFile,
                true},
    // The drop-down list's height is part of the combo box's; the box shows 21 pixels.
    FormControl{kIdImagePath,
                L"COMBOBOX",
                CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP,
                {92, 36, 334, 200},
                FormFont::Window,
                TextId::Count,
                false},
    FormControl{kIdSerialCaption,
                L"STATIC",
                kLabel,
                {8, 8, 130, 19},
                FormFont::Caption,
                TextId::FormSerialCaption,
                true},
    FormControl{
        kIdSerial, L"STATIC", kLabel, {146, 11, 170, 16}, FormFont::Value, TextId::Count, false},
    FormControl{kIdDeviceVersionCaption,
                L"STATIC",
                kLabel,
                {320, 8, 134, 19},
                FormFont::Caption,
                TextId::FormVersionCaption,
                true},
    FormControl{kIdDeviceVersion,
                L"STATIC",
                kLabel,
                {464, 11, 82, 16},
                FormFont::Value,
                TextId::Count,
                false},
    FormControl{kIdImageDateCaption,
                L"STATIC",
                kLabel,
                {8, 63, 119, 19},
                FormFont::Caption,
                TextId::FormImageDateCaption,
                true},
    FormControl{
        kIdImageDate, L"STATIC", kLabel, {146, 66, 170, 16}, FormFont::Value, TextId::Count, false},
    FormControl{kIdImageVersionCaption,
                L"STATIC",
                kLabel,
                {320, 63, 134, 19},
                FormFont::Caption,
                TextId::FormVersionCaption,
                true},
    FormControl{kIdImageVersion,
                L"STATIC",
                kLabel,
                {464, 66, 82, 16},
                FormFont::Value,
                TextId::Count,
                false},
    FormControl{kIdProgress,
                L"msctls_progress32",
                0,
                {8, 92, 538, 17},
                FormFont::Window,
                TextId::Count,
                false},
    FormControl{kIdMessage,
                L"STATIC",
                SS_CENTER | SS_NOPREFIX,
                {8, 112, 536, 19},
                FormFont::Message,
                TextId::Count,
                false},
    FormControl{kIdLoaderVersionCaption,
                L"STATIC",
                kLabel,
                {387, 138, 99, 13},
                FormFont::Window,
                TextId::FormLoaderVersionCaption,
                true},
    FormControl{kIdLoaderVersion,
                L"STATIC",
                kLabel,
                {494, 138, 52, 13},
                FormFont::Window,
                TextId::Count,
                false},
};

// The client area the layout is drawn for; the log and its buttons follow the lower edge.
inline constexpr int kFormClientWidth = 554;
inline constexpr int kFormDesignClientHeight = 465;
// The window's outer heights with the designed frame (39 pixels of title bar and borders): compact,
// with the log open, and the least height with the log open. The client heights follow from them.
inline constexpr int kFormFrameHeight = 195 - 156;
inline constexpr int kFormCompactClientHeight = 195 - kFormFrameHeight;
inline constexpr int kFormLogClientHeight = 370 - kFormFrameHeight;
inline constexpr int kFormLogMinClientHeight = 220 - kFormFrameHeight;

// The message line's colours: its own maroon, and red or green as a message sets.
inline constexpr COLORREF kMessageMaroon = RGB(128, 0, 0);
inline constexpr COLORREF kMessageRed = RGB(255, 0, 0);
inline constexpr COLORREF kMessageGreen = RGB(0, 128, 0);

}  // namespace korvalin::win32
