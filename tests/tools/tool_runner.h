// Runs the built korvalin-image binary and collects its exit code and output.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace korvalin::test {

// Runs the tool with `args`, its stdout and stderr going to files in `scratch`.
ToolRun RunTool(const std::vector<std::string>& args, const std::filesystem::path& scratch);

}  // namespace korvalin::test
