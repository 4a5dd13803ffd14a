// Splitting a sub-command's arguments into options and operands.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::image_tool {

struct OptionSpec {
    std::string_view Name;   // "--label"
    std::string_view Alias;  // "-o", or empty
    bool TakesValue = false;
};

struct ParsedArgs {
    bool Ok = true;
    bool Help = false;  // --help or -h was given; nothing else is checked then
    std::string Error;  // why not Ok, for a usage message
    std::map<std::string, std::string, std::less<>> Options;  // by Name; "" for flags
    std::vector<std::string> Operands;
};

// Options may come in any order, each at most once, with their value in the next argument.
// "--" ends the options; a lone "-" is an operand.
ParsedArgs ParseArgs(const std::vector<std::string>& args, std::span<const OptionSpec> specs);

}  // namespace korvalin::image_tool
