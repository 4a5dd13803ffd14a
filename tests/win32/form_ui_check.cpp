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

#include "text/render.h"
#include "win32/dpi_scale.h"
#include "win32/form/form_layout.h"
#include "win32/wide_text.h"

namespace {

using namespace korvalin;
using namespace korvalin::win32;

// Wine starts slowly and the simulated device writes in real time: generous, and only an upper
// bound (every wait ends as soon as its condition holds).
constexpr auto kPatience = std::chrono::seconds(120);
constexpr auto kPoll = std::chrono::milliseconds(100);
constexpr UINT kReplyMs = 2000;     // a window that does not answer a message in this time is hung
constexpr int kPlaceTolerance = 2;  // pixels

bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return condition();
}

// WM_GETTEXT crosses processes (GetWindowText does not ask another process's control).
std::string TextOf(HWND control) {
    DWORD_PTR length = 0;
    if (control == nullptr || !::SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0,
                                                     SMTO_ABORTIFHUNG, kReplyMs, &length)) {
        return {};
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    ::SendMessageTimeoutW(control, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                          SMTO_ABORTIFHUNG, kReplyMs, &got);
    text.resize(got);
    return Utf8(text);
}

class Check {
  public:
    void That(bool holds, const std::string& what) {
        std::fprintf(holds ? stdout : stderr, "%s: %s\n", holds ? "seen" : "NOT SEEN",
                     what.c_str());
        failed_ = failed_ || !holds;
    }
    bool Failed() const { return failed_; }

  private:
    bool failed_ = false;
};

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
