// korvalin-station's entry point: the language, the command line, the station file, the bridge
// backend, the job history, the window and its loop. SIGINT and SIGTERM close the window as its
// close button does: the running jobs end, then the program ends with 0.
#include <QApplication>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "files/program_folder.h"
#include "qt_common/alsa_tone_player.h"
#include "qt_common/display_check.h"
#include "qt_common/signal_close.h"
#include "qt_common/window_language.h"
#include "station_app/station_record.h"
#include "station_app/station_start.h"
#include "station_app/station_window.h"
#include "station_app/tone_queue.h"
#include "station_view/station_command_line.h"
#include "text/render.h"

int main(int argc, char** argv) {
    using namespace korvalin;
    const Language language = ChooseStartLanguage();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedStationCommandLine parsed =
        ParseStationCommandLine(arguments, std::cout, std::cerr);
    if (!parsed.Options.has_value()) {
        return parsed.ExitCode;
    }
    const std::string appDirectory = ProgramFolder();
    if (DisplayMissing(DisplaySettingsFromEnvironment())) {
        // The files are still checked: an unusable one is said first, with its own exit code.
        const StationStart start =
            StartStation(*parsed.Options, appDirectory, std::cerr, /*withBox=*/false);
        if (start.ExitCode != 0) {
            return start.ExitCode;
        }
        std::cerr << OperatorText(TextId::NoDisplay) << '\n';
        return kStationStartFailed;
    }
    CloseOnSignal::InstallHandlers();
    QApplication application(argc, argv);
    ApplyWindowLanguage(language);  // Qt's own buttons (the file dialog, the boxes) too
    // A signal closes an open box or file dialog first, then the window as its close button does.
    const CloseOnSignal closeOnSignal([] { CloseOnSignal::CloseEverything(); });
    const StationStart start =
        StartStation(*parsed.Options, appDirectory, std::cerr, /*withBox=*/true);
    if (start.ExitCode != 0) {
        return start.ExitCode;
    }
    const std::unique_ptr<IJobRecord> record =
        OpenStationRecord(*start.Config, appDirectory, [](const std::string& line) {
            std::cerr << ("korvalin-station: " + line + "\n") << std::flush;
        });
    AlsaTonePlayer player;
    ToneQueue tones(player);
    StationWindowDeps deps;
    deps.Backend = start.Backend.get();
    deps.Record = record.get();
    deps.Tones = &tones;
    deps.Config = *start.Config;
    deps.Arm = parsed.Options->Arm;
    deps.CheckVersion = !parsed.Options->DontCheckVersion;
    deps.ImagePath = parsed.Options->ImagePath;
    StationWindow window(std::move(deps));
    window.show();
    QApplication::exec();
    return 0;
}
