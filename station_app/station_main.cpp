// korvalin-station's entry point: the language, the command line, the station file, the bridge
// backend, the job history, the window and its loop. SIGINT and SIGTERM close the window as its
// close button does: the running jobs end, then the program ends with 0.
#include <QApplication>
#include <QMessageBox>
#include <iostream>
#include <string>
#include <vector>

#include "backend/bridge_backend.h"
#include "files/program_folder.h"
#include "history/job_history.h"
#include "qt_common/alsa_tone_player.h"
#include "qt_common/display_check.h"
#include "qt_common/signal_close.h"
#include "qt_common/window_language.h"
#include "station_app/station_record.h"
#include "station_app/station_window.h"
#include "station_app/tone_queue.h"
#include "station_view/station_command_line.h"
#include "text/render.h"

namespace {

constexpr int kStartFailed = 1;
// A station file or bench file that cannot be used.
constexpr int kFileUnusable = 2;

// Said on stderr and, for an operator who started the program from the desktop, in a box.
int StartFailed(const std::string& message, int exitCode) {
    std::cerr << "korvalin-station: " << message << '\n';
    if (korvalin::CloseOnSignal::Received()) {
        return exitCode;  // the run is ending: no box waits for the operator
    }
    QMessageBox::critical(
        nullptr,
        QString::fromStdString(korvalin::OperatorText(korvalin::TextId::StationStartFailed)),
        QString::fromStdString(message));
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvalin;
    const Language language = ChooseStartLanguage();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedStationCommandLine parsed =
        ParseStationCommandLine(arguments, std::cout, std::cerr);
    if (!parsed.Options.has_value()) {
        return parsed.ExitCode;
    }
    if (DisplayMissing(DisplaySettingsFromEnvironment())) {
        std::cerr << OperatorText(TextId::NoDisplay) << '\n';
        return kStartFailed;
    }
    CloseOnSignal::InstallHandlers();
    QApplication application(argc, argv);
    ApplyWindowLanguage(language);  // Qt's own buttons (the file dialog) too
    // A signal closes an open box or file dialog first, then the window as its close button does.
    const CloseOnSignal closeOnSignal([] { CloseOnSignal::CloseEverything(); });
    const std::string appDirectory = ProgramFolder();
    const StationFilePlace place = ProbeStationFilePlace(appDirectory, parsed.Options->StationFile);
    const StationFileResult station = LoadStationFile(
        ChooseStationFilePath(place), !place.Override.empty(), DefaultStationName());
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
    const std::unique_ptr<IJobRecord> record =
        OpenStationRecord(*station.Config, appDirectory, [](const std::string& line) {
            std::cerr << ("korvalin-station: " + line + "\n") << std::flush;
        });
    AlsaTonePlayer player;
    ToneQueue tones(player);
    StationWindowDeps deps;
    deps.Backend = backend.get();
    deps.Record = record.get();
    deps.Tones = &tones;
    deps.Config = *station.Config;
    deps.Arm = parsed.Options->Arm;
    deps.CheckVersion = !parsed.Options->DontCheckVersion;
    deps.ImagePath = parsed.Options->ImagePath;
    StationWindow window(std::move(deps));
    window.show();
    QApplication::exec();
    return 0;
}
