// korvalin-image: inspect and build firmware image containers from the command line.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/image_tool/commands.h"
#include "tools/image_tool/exit_codes.h"

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        return korvalin::image_tool::RunImageTool(args, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "korvalin-image: " << e.what() << "\n";
        return korvalin::image_tool::kExitUsage;
    }
}
