// Drives a running korvalin.exe from outside, as the operator sees it, through its own controls:
// finds its window, waits for the job's outcome on the message line, reads the device's serial and
// both versions, checks every control's place at 96 dpi against the designed one, then closes the
// window as its close button does.
//   form_ui_check.exe SERIAL FIRMWARE LOADER   (each as the window shows it)
// With --refused the window was started without "nomessages" on a device whose firmware the image
// does not suit: the check waits for the window's message box instead, reads its text against the
// catalogue's refusal, presses its OK and sees the box gone and nothing on the message line.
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

int Run(bool refused, const std::string& serial, const std::string& firmware,
        const std::string& loader) {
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
    if (refused) {
        CheckRefusalBox(check, form);
    } else {
        const std::string success = OperatorText(TextId::WriteSucceeded);
        WaitFor([&] { return text(kIdMessage) == success; });
        check.That(text(kIdMessage) == success, "the message line: " + text(kIdMessage));
        check.That(::IsWindowVisible(::GetDlgItem(form, kIdMessage)) != FALSE, "the message shown");
    }
    check.That(text(kIdSerial) == serial, "the serial: " + text(kIdSerial));
    check.That(text(kIdDeviceVersion) == firmware, "the firmware: " + text(kIdDeviceVersion));
    check.That(text(kIdLoaderVersion) == loader, "the boot loader: " + text(kIdLoaderVersion));
    check.That(TextOf(form) == "Korvalin", "the caption: " + TextOf(form));
    CheckPlaces(check, form);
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
    const bool refused = argc > 1 && std::string(argv[1]) == "--refused";
    const int first = refused ? 2 : 1;
    if (argc != first + 3) {
        std::fprintf(stderr, "usage: form_ui_check.exe [--refused] SERIAL FIRMWARE LOADER\n");
        return 2;
    }
    return Run(refused, argv[first], argv[first + 1], argv[first + 2]);
}
