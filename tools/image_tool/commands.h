// The sub-commands of korvalin-image, each with its parsed arguments; each returns the process
// exit code.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace korvalin::image_tool {

// argv[1..]: the sub-command and its arguments, parsed with CLI11.
int RunImageTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

struct InfoArgs {
    bool Json = false;
    std::string File;
};

struct PackArgs {
    std::string Label;
    std::optional<std::string> Date;
    std::string Payload;
    std::string Output;
};

struct BindArgs {
    bool Remove = false;
    std::string Program;
    std::string Image;  // empty with Remove
    std::string Output;
};

int RunInfo(const InfoArgs& args, std::ostream& out, std::ostream& err);
int RunPack(const PackArgs& args, std::ostream& out, std::ostream& err);
int RunBind(const BindArgs& args, std::ostream& out, std::ostream& err);

// Reports a usage error with the given help text; returns the usage exit code.
int UsageError(std::ostream& err, const std::string& why, std::string_view usage);

// "korvalin-image: PATH: WHY" for a file that cannot be read or written; the usage exit code.
int FileError(std::ostream& err, const std::string& path, const std::string& why);

// "korvalin-image: WHY" for what the format or the checks refuse; the refusal exit code.
int Refuse(std::ostream& err, const std::string& why);

}  // namespace korvalin::image_tool
