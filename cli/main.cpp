// korvalin-cli: writes firmware images into Velmorant devices from scripts and test executives.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "cli/console.h"
#include "text/render.h"

int main(int argc, char** argv) {
    using namespace korvalin;
    cli::PrepareConsole();
    // The core's texts (outcomes, refusals, warnings) follow KORVALIN_LANG or the locale.
    const LanguageSettings language = LanguageSettingsFromEnvironment();
    const LanguageChoice choice = ChooseLanguage(language);
    SetOperatorLanguage(choice.Chosen);
    if (choice.UnknownOverride) {
        std::cerr << "korvalin-cli: " << OperatorText(TextId::UnknownLanguage, {language.Override})
                  << '\n';
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    return cli::RunCli(args, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
}
