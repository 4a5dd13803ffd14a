// Parsing korvalin-station's arguments with CLI11.
#include "station_view/station_command_line.h"

#include <CLI/CLI.hpp>
#include <ostream>

#include "options/option_checks.h"
#include "text/render.h"

namespace korvalin {

namespace {
// Turns the arguments into either a set of options or an exit code. Flags and values are bound to
// a local options object, the value rules are attached, and the parse then fills the object. Help
// and usage errors both leave through the catch, where every nonzero code of CLI11 becomes this
// one.
constexpr int kUsageExit = 2;
}  // namespace

ParsedStationCommandLine ParseStationCommandLine(const std::vector<std::string>& args,
                                                 std::ostream& out, std::ostream& err) {
    StationCommandLine options;
    CLI::App app(OperatorText(TextId::StationWindowTitle, {""}), "korvalin-station");
    // Options are --name on every system: an absolute path is never read as an option.
    app.allow_windows_style_options(false);
    // CLI11 keeps a reference to each bound field and writes it during the parse, so the options
    // object must live until then.
    app.add_flag("--simulate", options.Simulate, OperatorText(TextId::HelpSimulate));
    app.add_flag("--arm", options.Arm, OperatorText(TextId::StationHelpArm));
    app.add_flag("--dontcheckversion", options.DontCheckVersion,
                 OperatorText(TextId::HelpDontCheckVersion));
    app.add_option("--station-file", options.StationFile,
                   OperatorText(TextId::StationHelpStationFile));
    app.add_option("image", options.ImagePath, OperatorText(TextId::StationHelpImage));
    OptionValueRules rules;
    rules.OptionAsValue = [](const std::string& value) {
        return OperatorText(TextId::OptionGivenAsValue, {value});
    };
    rules.EmptyValue = [] { return OperatorText(TextId::EmptyOptionValue); };
    CheckOptionValues(app, rules);
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports --help as a ParseError too: exit prints the help to out and returns 0,
        // while a real error is printed to err with a nonzero code.
        const int code = app.exit(error, out, err);
        return {std::nullopt, code == 0 ? 0 : kUsageExit};
    }
    return {options, 0};
}

}  // namespace korvalin
