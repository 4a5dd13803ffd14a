// The sub-commands of korvalin-image; each returns the process exit code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace korvalin::image_tool {

// argv[1..]: the sub-command and its arguments.
int RunImageTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Arguments after "info" / "pack".
int RunInfo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunPack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Reports a usage error with the given help text; returns the usage exit code.
int UsageError(std::ostream& err, const std::string& why, std::string_view usage);

}  // namespace korvalin::image_tool
