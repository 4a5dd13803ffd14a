// Parsing korvalin-cli's arguments with CLI11: one subcommand, each with its own --help.
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <ostream>

#include "cli/exit_codes.h"
#include "cli/history_query.h"

namespace korvalin::cli {

namespace {

// The switches every subcommand takes; --serial and --all exclude each other.
void AddDeviceChoice(CLI::App& command, CliOptions& options, bool withAll) {
    CLI::Option* serial = command.add_option(
        "--serial", options.Serial,
        "the device with this serial number (as the window shows it, or as the bridge lists it)");
    if (withAll) {
        command.add_flag("--all", options.All, "every attached matching device")->excludes(serial);
    }
}

void AddCommonFlags(CLI::App& command, CliOptions& options) {
    command.add_flag("--json", options.Json, "print JSON lines on stdout, one object per event");
    command.add_flag("--simulate", options.Simulate,
                     "use the simulated bench (described by KORVALIN_SIM) instead of the bridge");
}

CLI::Validator TimeBoundCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return HistoryTimeBound(text, SpanEnd::Since)
                       ? std::string()
                       : "'" + text +
                             "' is not a date: give YYYY-MM-DD or a UTC time "
                             "YYYY-MM-DDTHH:MM:SS[.mmm]Z";
        },
        "DATE");
}

CLI::Validator ResultCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return IsHistoryResult(text)
                       ? std::string()
                       : "'" + text + "' is not a result: give one of " + HistoryResultList();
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
                       : "'" + text + "' is not a positive whole number";
        },
        "N");
}

// history: the filters of the query and how the rows are printed.
CLI::App* AddHistory(CLI::App& app, CliOptions& options) {
    CLI::App* history =
        app.add_subcommand("history", "list the recorded jobs, newest first (the job history)");
    AddDeviceChoice(*history, options, false);
    history->add_option("--since", options.Since, "jobs started on or after DATE")
        ->check(TimeBoundCheck());
    history
        ->add_option("--until", options.Until,
                     "jobs started before DATE; a date alone includes that day")
        ->check(TimeBoundCheck());
    history->add_option("--result", options.Result, "jobs that ended so: " + HistoryResultList())
        ->check(ResultCheck());
    history->add_option("--limit", options.Limit, "at most N rows, the newest")
        ->check(PositiveCountCheck());
    CLI::Option* json =
        history->add_flag("--json", options.Json, "print JSON lines, one object per job");
    history->add_flag("--csv", options.Csv, "print CSV with a header row (RFC 4180)")
        ->excludes(json);
    return history;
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
    CLI::App app("Writes firmware images into Velmorant devices without a window.", "korvalin-cli");
    app.require_subcommand(1);

    CLI::App* list = app.add_subcommand("list", "list the attached Velmorant bridge devices");
    AddCommonFlags(*list, options);

    CLI::App* identify =
        app.add_subcommand("identify", "ask the device's boot loader what the device holds");
    AddDeviceChoice(*identify, options, true);
    AddCommonFlags(*identify, options);

    CLI::App* write = app.add_subcommand("write", "write an image into the device");
    write->add_option("image", options.ImagePath, "the image file (.eraw)")->required();
    AddDeviceChoice(*write, options, true);
    write->add_flag("--wait", options.Wait,
                    "station mode: keep running and write each device when it is plugged in; "
                    "SIGINT or SIGTERM ends it");
    write->add_flag("--dontcheckversion", options.DontCheckVersion,
                    "skip the rule between the boot loader's and the image's generation");
    AddCommonFlags(*write, options);

    CLI::App* history = AddHistory(app, options);

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error, out, err);
        return {std::nullopt, code == 0 ? 0 : ToInt(ExitCode::Usage)};
    }
    options.Action = write->parsed()      ? Command::Write
                     : identify->parsed() ? Command::Identify
                     : history->parsed()  ? Command::History
                                          : Command::List;
    NormaliseTimeBounds(options);
    return {options, 0};
}

}  // namespace korvalin::cli
