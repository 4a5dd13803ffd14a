// The command line of korvalin-image (CLI11), and dispatch to the sub-commands.
#include <CLI/CLI.hpp>

#include <map>
#include <memory>
#include <string_view>

#include "options/option_checks.h"
#include "tools/image_tool/commands.h"
#include "tools/image_tool/exit_codes.h"
#include "tools/image_tool/text_escape.h"
#include "tools/image_tool/usage.h"

namespace korvalin::image_tool {

namespace {

// The tool's own help texts in place of CLI11's generated ones, by (sub-)command name.
class UsageTexts : public CLI::FormatterBase {
  public:
    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
        return std::string(UsageOf(app));
    }
    static std::string_view UsageOf(const CLI::App* app) {
        static const std::map<std::string, std::string_view, std::less<>> kUsages = {
            {"info", kInfoUsage}, {"pack", kPackUsage}, {"bind", kBindUsage}};
        const auto found = kUsages.find(app->get_name());
        return found == kUsages.end() ? kToolUsage : found->second;
    }
};

// The sub-command the arguments reached, for the help text that goes with an error.
const CLI::App* ReachedCommand(const CLI::App& app) {
    const std::vector<CLI::App*> reached = app.get_subcommands();
    return reached.empty() ? &app : reached.front();
}

// CLI11's sentence without its own prefix: "korvalin-image: " stands in front.
std::string ParseErrorText(const CLI::ParseError& error) {
    return error.what();
}

}  // namespace

int UsageError(std::ostream& err, const std::string& why, std::string_view usage) {
    err << "korvalin-image: " << PrintableText(why) << "\n\n" << usage;
    return kExitUsage;
}

int FileError(std::ostream& err, const std::string& path, const std::string& why) {
    err << "korvalin-image: " << PrintableText(path) << ": " << why << "\n";
    return kExitUsage;
}

int Refuse(std::ostream& err, const std::string& why) {
    err << "korvalin-image: " << PrintableText(why) << "\n";
    return kExitRefused;
}

int RunImageTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app("Inspects and builds Korvalin firmware image containers", "korvalin-image");
    // Options are --name on every system: on Windows, CLI11 would otherwise read an absolute path
    // such as /home/x/fw.eraw (which Wine passes as it is) as an option named "home".
    app.allow_windows_style_options(false);
    app.formatter(std::make_shared<UsageTexts>());
    app.require_subcommand(1);
    app.fallthrough(false);

    InfoArgs info;
    CLI::App* infoCommand = app.add_subcommand("info", "check a file and describe it");
    infoCommand->add_flag("--json", info.Json);
    infoCommand->add_option("FILE", info.File)->required();

    PackArgs pack;
    CLI::App* packCommand = app.add_subcommand("pack", "build a container around a payload");
    packCommand->add_option("--label", pack.Label)->required();
    packCommand->add_option("--date", pack.Date);
    packCommand->add_option("-o,--output", pack.Output)->required();
    packCommand->add_option("PAYLOAD", pack.Payload)->required();

    BindArgs bind;
    std::vector<std::string> bindOperands;
    CLI::App* bindCommand = app.add_subcommand("bind", "bind an image into a program");
    bindCommand->add_flag("--remove", bind.Remove);
    bindCommand->add_option("-o,--output", bind.Output)->required();
    bindCommand->add_option("OPERANDS", bindOperands)->required()->expected(1, 2);

    OptionValueRules rules;
    rules.OptionAsValue = [](const std::string& value) {
        return "a value is needed, but '" + value + "' is an option";
    };
    CheckOptionValues(app, rules);

    // A plain "help" asks for the overview, as --help does.
    if (args.size() == 1 && args.front() == "help") {
        out << kToolUsage;
        return kExitOk;
    }
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << UsageTexts::UsageOf(ReachedCommand(app));
        return kExitOk;
    } catch (const CLI::ParseError& error) {
        const CLI::App* reached = ReachedCommand(app);
        std::string why = ParseErrorText(error);
        if (reached == &app && args.empty()) {
            why = "no command given";
        } else if (const std::string word = UnknownSubcommand(app); !word.empty()) {
            why = "'" + word +
                  "' is not a known command; the known ones are: " + SubcommandNames(app);
        }
        return UsageError(err, why, UsageTexts::UsageOf(reached));
    }

    if (infoCommand->parsed()) {
        return RunInfo(info, out, err);
    }
    if (packCommand->parsed()) {
        return RunPack(pack, out, err);
    }
    const size_t wanted = bind.Remove ? 1 : 2;
    if (bindOperands.size() != wanted) {
        return UsageError(
            err,
            bind.Remove ? "bind --remove takes one PROGRAM" : "bind takes a PROGRAM and an IMAGE",
            kBindUsage);
    }
    bind.Program = bindOperands.front();
    bind.Image = bind.Remove ? "" : bindOperands.back();
    return RunBind(bind, out, err);
}

}  // namespace korvalin::image_tool
