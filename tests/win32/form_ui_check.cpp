// Drives a running korvalin.exe from outside, as the operator sees it, through its own controls:
// finds its window, waits for the job's outcome on the message line, reads the device's serial and
// both versions, checks every control's place against the designed one scaled to the window's dpi
// and that its font, Tahoma, is there, then closes the window as its close button does and sees
// the program end.
//   form_ui_check.exe SERIAL FIRMWARE LOADER   (each as the window shows it)
// With --refused the window was started without "nomessages" on a device whose firmware the image
// does not suit: the check waits for the window's message box instead, reads its text against the
// catalogue's refusal, presses its OK and sees the box gone and nothing on the message line.
// With --dpi N the window is expected at N dpi, not 96.
// With --bound the program carries its image and was started without one: its file selector (the
// path box and "...") is hidden.
// Exit code 0 when everything was seen; otherwise 1, with what was seen on stderr.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "tests/win32/ui_check_support.h"
#include "text/render.h"
#include "win32/dpi_scale.h"
#include "win32/form/form_layout.h"
#include "win32/wide_text.h"

namespace {

using namespace korvalin;
using namespace korvalin::win32;
using namespace korvalin::test;

constexpr int kPlaceTolerance = 2;  // pixels

// Each shown control's left and top in the client area, at the window's dpi, against the design
// scaled to it (the log and its buttons are hidden in the compact window).
void CheckPlaces(Check& check, HWND form, const DpiScale& scale) {
    for (const FormControl& control : kFormControls) {
        const HWND shown = ::GetDlgItem(form, control.Id);
        if (::IsWindowVisible(shown) == FALSE) {
            continue;
        }
        RECT place{};
        ::GetWindowRect(shown, &place);
        ::MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&place), 2);
        const int left = scale.Px(control.Place.Left);
        const int top = scale.Px(control.Place.Top);
        const bool atItsPlace = std::abs(place.left - left) <= kPlaceTolerance &&
                                std::abs(place.top - top) <= kPlaceTolerance;
        check.That(atItsPlace,
                   "control " + std::to_string(control.Id) + " at " + std::to_string(place.left) +
                       "," + std::to_string(place.top) + " (designed " + std::to_string(left) +
                       "," + std::to_string(top) + " at " + std::to_string(scale.Dpi()) + " dpi)");
    }
}

// The font the window asks for, Tahoma, is on the system (under Wine: copied into the prefix),
// not replaced by a wider one that cuts the captions.
void CheckTahoma(Check& check, const DpiScale& scale) {
    const HDC screen = ::GetDC(nullptr);
    const Font font = MakeTahoma(kNormalPoints, false, scale.Dpi());
    const HGDIOBJ before = ::SelectObject(screen, font.get());
    wchar_t face[LF_FACESIZE] = {};
    ::GetTextFaceW(screen, LF_FACESIZE, face);
    ::SelectObject(screen, before);
    ::ReleaseDC(nullptr, screen);
    check.That(std::wstring_view(face) == L"Tahoma", "the window's font: " + Utf8(face));
}

// The refusal's box, owned by the window: its title and its words, then OK as the operator presses
// it.
void CheckRefusalBox(Check& check, HWND form) {
    HWND box = nullptr;
    WaitFor([&] {
        box = OwnedDialog(form);
        return box != nullptr && !DialogText(box).empty();
    });
    check.That(box != nullptr, "the message box over the window");
    if (box == nullptr) {
        return;
    }
    const std::string refusal = OperatorText(TextId::VersionIncompatible);
    check.That(DialogText(box) == refusal, "the box says: " + DialogText(box));
    check.That(TextOf(box) == "Korvalin", "the box's title: " + TextOf(box));
    ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    WaitFor([&] { return OwnedDialog(form) == nullptr; });
    check.That(OwnedDialog(form) == nullptr, "the box gone after OK");
    check.That(::IsWindowVisible(::GetDlgItem(form, kIdMessage)) == FALSE,
               "nothing on the message line: the box said it");
}

struct Expected {
    bool Refused = false;  // the refusal's box, not the success line
    bool Bound = false;    // the program's own image: no file selector
    UINT Dpi = kDesignDpi;
    std::string Serial;
    std::string Firmware;
    std::string Loader;
};

int Run(const Expected& expected) {
    Check check;
    HWND form = nullptr;
    WaitFor([&] {
        form = ::FindWindowW(L"TMainForm", nullptr);
        return form != nullptr;
    });
    if (form == nullptr) {
        std::fprintf(stderr, "NOT SEEN: the window\n");
        return 1;
    }
    const auto text = [form](int id) { return TextOf(::GetDlgItem(form, id)); };
    if (expected.Refused) {
        CheckRefusalBox(check, form);
    } else {
        const std::string success = OperatorText(TextId::WriteSucceeded);
        WaitFor([&] { return text(kIdMessage) == success; });
        check.That(text(kIdMessage) == success, "the message line: " + text(kIdMessage));
        check.That(::IsWindowVisible(::GetDlgItem(form, kIdMessage)) != FALSE, "the message shown");
    }
    check.That(text(kIdSerial) == expected.Serial, "the serial: " + text(kIdSerial));
    check.That(text(kIdDeviceVersion) == expected.Firmware,
               "the firmware: " + text(kIdDeviceVersion));
    check.That(text(kIdLoaderVersion) == expected.Loader,
               "the boot loader: " + text(kIdLoaderVersion));
    for (const int selector : {kIdImagePath, kIdOpenImage}) {
        const bool shown = ::IsWindowVisible(::GetDlgItem(form, selector)) != FALSE;
        check.That(shown != expected.Bound, "the file selector's control " +
                                                std::to_string(selector) +
                                                (shown ? " shown" : " hidden"));
    }
    check.That(TextOf(form) == "Korvalin", "the caption: " + TextOf(form));
    const DpiScale scale = DpiScale::Of(form);
    check.That(scale.Dpi() == expected.Dpi,
               "the window at " + std::to_string(scale.Dpi()) + " dpi");
    CheckPlaces(check, form, scale);
    CheckTahoma(check, scale);
    DWORD program = 0;
    ::GetWindowThreadProcessId(form, &program);
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, program);
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    // The program ends, and leaves no box waiting for a person on its way (a settings file that
    // could not be written says so in one).
    const auto ended = [process] { return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0; };
    WaitFor([&] { return ended() || ProgramDialog(program) != nullptr; });
    const HWND leftBox = ProgramDialog(program);
    check.That(leftBox == nullptr,
               "no box on the way out" + (leftBox == nullptr ? "" : ": " + DialogText(leftBox)));
    if (leftBox != nullptr) {
        ::PostMessageW(::GetDlgItem(leftBox, IDOK), BM_CLICK, 0, 0);  // seen: let the program end
        WaitFor(ended);
    }
    check.That(ended(), "the program ended");
    ::CloseHandle(process);
    return check.Failed() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    SetOperatorLanguage(ChooseLanguage(LanguageSettingsFromEnvironment()).Chosen);
    // Places and sizes in the window's own pixels, not scaled for a program unaware of dpi.
    ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    Expected expected;
    int next = 1;
    for (; next < argc && std::string_view(argv[next]).starts_with("--"); ++next) {
        const std::string_view option = argv[next];
        if (option == "--refused") {
            expected.Refused = true;
        } else if (option == "--bound") {
            expected.Bound = true;
        } else if (option == "--dpi" && next + 1 < argc) {
            expected.Dpi = static_cast<UINT>(std::atoi(argv[++next]));
        } else {
            next = argc;  // the usage below
        }
    }
    if (argc - next != 3 || expected.Dpi == 0) {
        std::fprintf(stderr,
                     "usage: form_ui_check.exe [--refused] [--bound] [--dpi N] SERIAL FIRMWARE "
                     "LOADER\n");
        return 2;
    }
    expected.Serial = argv[next];
    expected.Firmware = argv[next + 1];
    expected.Loader = argv[next + 2];
    return Run(expected);
}
