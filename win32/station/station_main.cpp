// korvalin-station.exe's entry point: the language, the command line, the station file, the bridge
// backend, the window and its message loop. The program ends with 0 once the window has closed
// (the running jobs end first).
#include <windows.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "backend/bridge_backend.h"
#include "files/program_folder.h"
#include "station_view/station_command_line.h"
#include "text/render.h"
#include "win32/controls.h"
#include "win32/message_box.h"
#include "win32/station/station_frame.h"
#include "win32/station/station_places.h"

namespace {

using korvalin::OperatorText;
using korvalin::TextId;

constexpr int kStartFailed = 1;
// A station file or bench file that cannot be used.
constexpr int kFileUnusable = 2;

// Said on stderr and, for an operator who started the program from the desktop, in a box.
int StartFailed(const std::string& message, int exitCode) {
    std::fprintf(stderr, "korvalin-station: %s\n", message.c_str());
    korvalin::win32::ShowMessageBox(nullptr, OperatorText(TextId::StationStartFailed), message,
                                    korvalin::win32::BoxKind::Error);
    return exitCode;
}

int RunMessageLoop(const korvalin::win32::StationFrame& frame) {
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (::TranslateAcceleratorW(frame.Window(), frame.Keys(), &message)) {
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvalin;
    SetOperatorLanguage(ChooseLanguage(LanguageSettingsFromEnvironment()).Chosen);
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // A program without a console shows its help or its usage error in a box.
    std::ostringstream out;
    std::ostringstream err;
    const ParsedStationCommandLine parsed = ParseStationCommandLine(arguments, out, err);
    if (!parsed.Options.has_value()) {
        std::fputs(out.str().c_str(), stdout);
        std::fputs(err.str().c_str(), stderr);
        const std::string said = out.str() + err.str();
        win32::ShowMessageBox(
            nullptr, OperatorText(TextId::StationWindowTitle, {""}), said,
            parsed.ExitCode == 0 ? win32::BoxKind::Information : win32::BoxKind::Error);
        return parsed.ExitCode;
    }
    win32::LoadCommonControls();
    // The file named by the command line, else by its variable.
    const std::string named =
        ProbeStationFilePlace(ProgramFolder(), parsed.Options->StationFile).Override;
    const std::string path = win32::ChooseStationFileOnWindows(
        named, ProbeSettingsPlace(ProgramFolder(), kStationFileName), RoamingAppDataFolder());
    const StationFileResult station =
        LoadStationFile(path, !named.empty(), win32::StationNameOnWindows(),
                        CentralStringCheck());  // no central history in this build
    if (!station.Config.has_value()) {
        return StartFailed(station.Error, kFileUnusable);
    }
    std::string error;
    const std::unique_ptr<IBridgeBackend> backend = MakeBackend(
        parsed.Options->Simulate ? BackendKind::SimulatedBench : SystemBridgeKind(), &error);
    if (backend == nullptr) {
        // The simulated bench fails for its bench file; a system bridge for its own reasons.
        return StartFailed(error, parsed.Options->Simulate ? kFileUnusable : kStartFailed);
    }
    win32::StationFrameDeps deps;
    deps.Backend = backend.get();
    deps.Config = *station.Config;
    deps.Arm = parsed.Options->Arm;
    deps.CheckVersion = !parsed.Options->DontCheckVersion;
    deps.ImagePath = parsed.Options->ImagePath;
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    win32::StationFrame::Register(instance);
    win32::StationFrame frame(std::move(deps));
    if (!frame.Open(instance, SW_SHOWNORMAL)) {
        return StartFailed(OperatorText(TextId::StationStartFailed), kStartFailed);
    }
    return RunMessageLoop(frame);
}
