// Parsing korvalin-cli's arguments with CLI11: one subcommand, each with its own --help.
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <ostream>

#include "cli/exit_codes.h"
#include "cli/history_central_options.h"
#include "cli/history_query.h"
#include "options/option_checks.h"
#include "text/render.h"

namespace korvalin::cli {

namespace {

// The switches every subcommand takes; --serial and --all exclude each other.
void AddDeviceChoice(CLI::App& command, CliOptions& options, bool withAll) {
    CLI::Option* serial =
        command.add_option("--serial", options.Serial, OperatorText(TextId::HelpSerial));
    if (withAll) {
        command.add_flag("--all", options.All, OperatorText(TextId::HelpAll))->excludes(serial);
    }
}

void AddCommonFlags(CLI::App& command, CliOptions& options) {
    command.add_flag("--json", options.Json, OperatorText(TextId::HelpJson));
    command.add_flag("--simulate", options.Simulate, OperatorText(TextId::HelpSimulate));
}

CLI::Validator TimeBoundCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return HistoryTimeBound(text, SpanEnd::Since) ? std::string()
                                                          : OperatorText(TextId::NotADate, {text});
        },
        "DATE");
}

CLI::Validator ResultCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return IsHistoryResult(text)
                       ? std::string()
                       : OperatorText(TextId::NotAResult, {text, HistoryResultList()});
        },
        "RESULT");
}

CLI::Validator PositiveCountCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            int value = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), value);
            return error == std::errc() && end == text.data() + text.size() && value > 0
                       ? std::string()
                       : OperatorText(TextId::NotACount, {text});
        },
        "N");
}

// history: the filters of the query and how the rows are printed.
CLI::App* AddHistory(CLI::App& app, CliOptions& options) {
    CLI::App* history = app.add_subcommand("history", OperatorText(TextId::HelpHistory));
    AddDeviceChoice(*history, options, false);
    history->add_option("--since", options.Since, OperatorText(TextId::HelpSince))
        ->check(TimeBoundCheck());
    history->add_option("--until", options.Until, OperatorText(TextId::HelpUntil))
        ->check(TimeBoundCheck());
    history
        ->add_option("--result", options.Result,
                     OperatorText(TextId::HelpResult, {HistoryResultList()}))
        ->check(ResultCheck());
    history->add_option("--limit", options.Limit, OperatorText(TextId::HelpLimit))
        ->check(PositiveCountCheck());
    CLI::Option* json =
        history->add_flag("--json", options.Json, OperatorText(TextId::HelpHistoryJson));
    history->add_flag("--csv", options.Csv, OperatorText(TextId::HelpCsv))->excludes(json);
    return history;
}

// The station file whose name, operator, lot and central database a write's rows and the
// history's uploads take.
void AddStationFile(CLI::App& command, CliOptions& options) {
    command.add_option("--station-file", options.StationFile,
                       OperatorText(TextId::HelpStationFile));
}

// Every value-taking option of every subcommand: never the next option, never empty (an empty
// value selects nothing, and as a filter would list every row), except the operator and the
// lot, whose empty value is the same as none.
void CheckEveryValue(CLI::App& app) {
    OptionValueRules rules;
    rules.OptionAsValue = [](const std::string& value) {
        return OperatorText(TextId::OptionGivenAsValue, {value});
    };
    rules.EmptyValue = [] { return OperatorText(TextId::EmptyOptionValue); };
    rules.MayBeEmpty = {"--operator", "--lot"};
    CheckOptionValues(app, rules);
}

// The dates as the history stores them; checked already by TimeBoundCheck.
void NormaliseTimeBounds(CliOptions& options) {
    if (!options.Since.empty()) {
        options.Since = HistoryTimeBound(options.Since, SpanEnd::Since).value_or("");
    }
    if (!options.Until.empty()) {
        options.Until = HistoryTimeBound(options.Until, SpanEnd::Until).value_or("");
    }
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                   std::ostream& err) {
    CliOptions options;
    CLI::App app(OperatorText(TextId::HelpAbout), "korvalin-cli");
    // Options are --name on every system: on Windows, CLI11 would otherwise read an absolute path
    // such as /home/x/fw.eraw (which Wine passes as it is) as an option named "home".
    app.allow_windows_style_options(false);
    app.require_subcommand(1);

    CLI::App* list = app.add_subcommand("list", OperatorText(TextId::HelpList));
    AddCommonFlags(*list, options);

    CLI::App* identify = app.add_subcommand("identify", OperatorText(TextId::HelpIdentify));
    AddDeviceChoice(*identify, options, true);
    AddCommonFlags(*identify, options);

    CLI::App* write = app.add_subcommand("write", OperatorText(TextId::HelpWrite));
    write->add_option("image", options.ImagePath, OperatorText(TextId::HelpImage));
    AddDeviceChoice(*write, options, true);
    write->add_flag("--wait", options.Wait, OperatorText(TextId::HelpWait));
    write->add_flag("--dontcheckversion", options.DontCheckVersion,
                    OperatorText(TextId::HelpDontCheckVersion));
    AddCommonFlags(*write, options);
    AddOperatorAndLot(*write, options);
    AddStationFile(*write, options);

    CLI::App* history = AddHistory(app, options);
    const CentralSubcommands central = AddCentralHistory(*history, options);
    AddStationFile(*history, options);
    // history's own options may follow sync and init-central ("history sync --station-file F").
    for (CLI::App* step : history->get_subcommands([](CLI::App*) { return true; })) {
        step->fallthrough();
    }
    CheckEveryValue(app);

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        if (const std::string word = UnknownSubcommand(app); !word.empty()) {
            err << OperatorText(TextId::UnknownSubcommand, {word, SubcommandNames(app)}) << '\n'
                << "Run with --help for more information.\n";
            return {std::nullopt, ToInt(ExitCode::Usage)};
        }
        const int code = app.exit(error, out, err);
        return {std::nullopt, code == 0 ? 0 : ToInt(ExitCode::Usage)};
    }
    options.Action = write->parsed()      ? Command::Write
                     : identify->parsed() ? Command::Identify
                     : history->parsed()  ? Command::History
                                          : Command::List;
    NormaliseTimeBounds(options);
    ApplyCentralSubcommands(central, options);
    return {options, 0};
}

}  // namespace korvalin::cli
