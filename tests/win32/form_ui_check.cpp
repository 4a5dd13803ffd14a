// Drives a running korvalin.exe from outside, as the operator sees it, through its own controls:
// finds its window, waits for the job's outcome on the message line, reads the device's serial and
// both versions, checks every control's place at 96 dpi against the designed one, then closes the
// window as its close button does.
//   form_ui_check.exe SERIAL FIRMWARE LOADER   (each as the window shows it)
// Exit code 0 when everything was seen; otherwise 1, with what was seen on stderr.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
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
// (the log and its buttons are hidden in the compact window).
void CheckPlaces(Check& check, HWND form) {
    const DpiScale scale = DpiScale::Of(form);
    for (const FormControl& control : kFormControls) {
        const HWND shown = ::GetDlgItem(form, control.Id);
        if (::IsWindowVisible(shown) == FALSE) {
            continue;
        }
        RECT place{};
        ::GetWindowRect(shown, &place);
        ::MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&place), 2);
        const int left = scale.Design(place.left);
        const int top = scale.Design(place.top);
        const bool atItsPlace = std::abs(left - control.Place.Left) <= kPlaceTolerance &&
                                std::abs(top - control.Place.Top) <= kPlaceTolerance;
        check.That(atItsPlace, "control " + std::to_string(control.Id) + " at " +
                                   std::to_string(left) + "," + std::to_string(top) +
                                   " (designed " + std::to_string(control.Place.Left) + "," +
                                   std::to_string(control.Place.Top) + ")");
    }
}

int Run(const std::string& serial, const std::string& firmware, const std::string& loader) {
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
    const std::string success = OperatorText(TextId::WriteSucceeded);
    const auto text = [form](int id) { return TextOf(::GetDlgItem(form, id)); };
    WaitFor([&] { return text(kIdMessage) == success; });
    check.That(text(kIdMessage) == success, "the message line: " + text(kIdMessage));
    check.That(::IsWindowVisible(::GetDlgItem(form, kIdMessage)) != FALSE, "the message shown");
    check.That(text(kIdSerial) == serial, "the serial: " + text(kIdSerial));
    check.That(text(kIdDeviceVersion) == firmware, "the firmware: " + text(kIdDeviceVersion));
    check.That(text(kIdLoaderVersion) == loader, "the boot loader: " + text(kIdLoaderVersion));
    check.That(TextOf(form) == "Korvalin", "the caption: " + TextOf(form));
    CheckPlaces(check, form);
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    return check.Failed() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    SetOperatorLanguage(ChooseLanguage(LanguageSettingsFromEnvironment()).Chosen);
    if (argc != 4) {
        std::fprintf(stderr, "usage: form_ui_check.exe SERIAL FIRMWARE LOADER\n");
        return 2;
    }
    return Run(argv[1], argv[2], argv[3]);
}
