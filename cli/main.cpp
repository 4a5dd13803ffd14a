// korvalin-cli: writes firmware images into Velmorant devices from scripts and test executives.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "cli/console.h"

int main(int argc, char** argv) {
    korvalin::cli::PrepareConsole();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return korvalin::cli::RunCli(args, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
}
