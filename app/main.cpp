// Entry point: the application object, the main window and the message loop; exit code 0 always.
#include <string>
#include <vector>

#include "app/form_dialogs.h"
#include "app/korvalin_application.h"
#include "app/main_form.h"
#include "app/platform/alsa_tone_player.h"
#include "app/platform/signal_close.h"

int main(int argc, char** argv) {
    using namespace korvalin;
    CloseOnSignal::InstallHandlers();
    // The parameters as given, before Qt takes out the options it knows.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    KorvalinApplication application(argc, argv);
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
