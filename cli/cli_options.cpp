// Parsing korvalin-cli's arguments with CLI11: one subcommand, each with its own --help.
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <ostream>

#include "cli/exit_codes.h"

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
                                          : Command::List;
    return {options, 0};
}

}  // namespace korvalin::cli
