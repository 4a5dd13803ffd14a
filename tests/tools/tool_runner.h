// Runs the built korvalin-image binary and collects its exit code and output.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvalin::test {

struct ToolRun {
    int ExitCode = -1;  // 128 + signal number when killed by a signal
    std::string Out;
    std::string Err;
};

// Runs the tool with `args`, its stdout and stderr going to files in `scratch`.
ToolRun RunTool(const std::vector<std::string>& args, const std::filesystem::path& scratch);

}  // namespace korvalin::test
