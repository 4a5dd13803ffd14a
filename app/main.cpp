// Entry point: the language, the display check, the application object, the main window and the
// message loop. Exit code 0, or 1 when there is no display to show the window on.
#include <iostream>
#include <string>
#include <vector>

#include "app/form_dialogs.h"
#include "app/korvalin_application.h"
#include "app/main_form.h"
#include "qt_common/alsa_tone_player.h"
#include "qt_common/display_check.h"
#include "qt_common/signal_close.h"
#include "qt_common/window_language.h"
#include "text/render.h"

int main(int argc, char** argv) {
    using namespace korvalin;
    const Language language = ChooseStartLanguage();
    if (DisplayMissing(DisplaySettingsFromEnvironment())) {
        std::cerr << OperatorText(TextId::NoDisplay) << '\n';
        return 1;
    }
    CloseOnSignal::InstallHandlers();
    // The parameters as given, before Qt takes out the options it knows.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    KorvalinApplication application(argc, argv);
    ApplyWindowLanguage(language);
    // A signal closes every box and window, also a box shown before the window exists or after
    // it has gone; the loops then end and the window is destroyed, saving the settings.
    const CloseOnSignal closeOnSignal([] { CloseOnSignal::CloseEverything(); });
    return RunGuarded(
        [&arguments] {
            AlsaTonePlayer tones;
            MainFormDeps deps;
            deps.Arguments = arguments;
            deps.Tones = &tones;
            TMainForm form(std::move(deps));
            form.show();
            QApplication::exec();
        },
        RealFormDialogs());
}
