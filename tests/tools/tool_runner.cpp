// Spawning the image tool under test with its output captured in files.
#include "tests/tools/tool_runner.h"

namespace korvalin::test {

ToolRun RunTool(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
    return RunProgram({KORVALIN_IMAGE_TOOL, args, {}, scratch});
}

}  // namespace korvalin::test
