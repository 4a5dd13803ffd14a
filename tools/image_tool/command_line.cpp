// Option parsing for the image tool's sub-commands.
#include "tools/image_tool/command_line.h"

#include <utility>

namespace korvalin::image_tool {

namespace {

// Sorts a sub-command's arguments in one pass from left to right: an argument is an operand, an
// option looked up in the caller's table, or the value of the option before it. The first problem
// ends the pass with a fresh result that holds just the error, so options gathered before it are
// not handed back.
const OptionSpec* FindOption(std::string_view arg, std::span<const OptionSpec> specs) {
    for (const OptionSpec& spec : specs) {
        if (arg == spec.Name || (!spec.Alias.empty() && arg == spec.Alias)) {
            return &spec;
        }
    }
    return nullptr;
}

ParsedArgs Failed(std::string error) {
    ParsedArgs parsed;
    parsed.Ok = false;
    parsed.Error = std::move(error);
    return parsed;
}

}  // namespace

ParsedArgs ParseArgs(const std::vector<std::string>& args, std::span<const OptionSpec> specs) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            parsed.Operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            ParsedArgs help;
            help.Help = true;
            return help;
        }
        const OptionSpec* spec = FindOption(arg, specs);
        if (spec == nullptr) {
            return Failed("unknown option " + arg);
        }
        // Keyed by the table's name, not the spelling used, so with alias -o for --output, "-o a
        // --output b" counts as given twice.
        const std::string name(spec->Name);
        if (parsed.Options.count(name) != 0) {
            return Failed("option " + name + " given twice");
        }
        std::string value;
        if (spec->TakesValue) {
            if (i + 1 >= args.size()) {
                return Failed("option " + arg + " needs a value");
            }
            // Taken as it stands, even with a leading dash: "--label --help" stores "--help" as
            // the label.
            value = args[++i];
        }
        parsed.Options.emplace(name, std::move(value));
    }
    return parsed;
}

}  // namespace korvalin::image_tool
