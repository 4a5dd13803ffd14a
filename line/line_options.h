// korvalin-line's command line.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace korvalin::line {

struct LineOptions {
    std::string Listen;
    std::string TokenFile;
    std::string StationsFile;
    std::string ReferenceFile;
    std::vector<std::string> HostNames;
    std::string WebRoot;
};

struct ParsedLine {
    std::optional<LineOptions> Options;
    int ExitCode = 0;  // 0 after --help, 2 after a usage error
};

ParsedLine ParseLineOptions(int argc, const char* const* argv, std::ostream& out,
                            std::ostream& err);

// The lines of a list file: each trimmed, empty ones and '#' comments left out; nothing (error
// set) when it cannot be read.
std::optional<std::vector<std::string>> ReadListFile(const std::string& path, std::string* error);

// The token: the file's first line without its line end and surrounding blanks.
std::optional<std::string> ReadTokenFile(const std::string& path, std::string* error);

}  // namespace korvalin::line
