// The subcommands: list on the spot; identify and write as a device run; the image of a write
// read before any device is touched, and its jobs recorded in the history; history on the spot.
#include "cli/cli_main.h"

#include <chrono>
#include <iostream>
#include <memory>

#include "backend/bridge_backend.h"
#include "central/job_recording.h"
#include "cli/cli_station_file.h"
#include "cli/device_choice.h"
#include "cli/history_command.h"
#include "cli/human_output.h"
#include "cli/image_load.h"
#include "cli/json_output.h"
#include "cli/run_summary.h"
#include "cli/signal_watch.h"
#include "cli/station_output.h"
#include "files/program_folder.h"
#include "station/attached_device.h"
#include "station/device_constants.h"
#include "station/discovery.h"
#include "station/station.h"
#include "station_view/station_publisher.h"
#include "text/render.h"

namespace korvalin::cli {

namespace {

std::unique_ptr<IRunOutput> MakeOutput(const CliOptions& options, std::ostream& out,
                                       std::ostream& err, bool terminal) {
    if (options.Json) {
        return std::make_unique<JsonOutput>(out, [] { return std::chrono::system_clock::now(); });
    }
    return std::make_unique<HumanOutput>(out, err, options.Action, terminal);
}

ExitCode ListDevices(IBridge& bridge, IRunOutput& output) {
    RunSummary summary;
    for (const AttachedDevice& device : ListAttachedDevices(bridge)) {
        output.DeviceFound(device);
        ++summary.Listed;
    }
    summary.Code = summary.Listed == 0 ? ExitCode::NoDevice : ExitCode::Ok;
    output.Summary(summary);
    return summary.Code;
}

ExitCode WorkOnDevices(IBridgeBackend& backend, IRunOutput& output, const CliOptions& options,
                       std::shared_ptr<const CurrentImage> image, IJobRecord* record) {
    StationOutput outputEvents(output, options.Action);
    StationEventHandler events = [&outputEvents](const StationEvent& event) {
        outputEvents.Show(event);
    };
    // Waiting for devices, it is a station: its state goes to the line's dashboard too.
    if (options.Wait && record != nullptr && image != nullptr) {
        events =
            StationStateSink(std::move(events), *record, *image, options.Operator, options.Lot);
    }
    StationSetup setup{backend,          events,      StationOptionsOf(options),
                       std::move(image), RealClock(), record};
    Station station(setup);
    SignalWatch signals;
    std::string error;
    if (!signals.Start([&station](int /*signal*/) { station.Interrupt(); }, &error)) {
        output.Error(error);
    }
    const RunSummary summary = SummaryOf(station.Run(), options.Action, options.Wait);
    output.Summary(summary);
    return summary.Code;
}

// A write's job record: the history's warning is a run warning, the uploader's lines go to err,
// whole lines at a time.
std::unique_ptr<IJobRecord> OpenCliJobRecord(IRunOutput& output, const CliOptions& options,
                                             std::ostream& err) {
    JobRecordSetup setup;
    setup.History.ProgramFolder = ProgramFolder();
    setup.History.Operator = options.Operator;
    setup.History.Lot = options.Lot;
    setup.History.StationName = options.StationName;
    setup.Central = options.StationCentral;
    setup.History.Warning = [&output](const std::string& line) { output.RunWarning(line); };
    setup.UploaderLine = [&err](const std::string& line) {
        err << ("korvalin-cli: " + line + "\n") << std::flush;
    };
    return OpenJobRecord(setup);
}

// Lost output never stops a run: its jobs end and are recorded, and then the exit code says that
// stdout failed, unless the second signal's 130 says more.
int OutputChecked(int code, std::ostream& out, std::ostream& err) {
    out.flush();
    if (!out.fail() || code == ToInt(ExitCode::Interrupted)) {
        return code;
    }
    err << "korvalin-cli: " << OperatorText(TextId::OutputNotWritten) << '\n' << std::flush;
    return ToInt(ExitCode::OutputFailed);
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool terminal) {
    SignalWatch::BlockInThisThread();  // before any thread exists, so that all inherit it
    const ParsedCommandLine parsed = ParseCommandLine(args, out, err);
    if (!parsed.Options) {
        return parsed.ExitCode;
    }
    CliOptions options = *parsed.Options;
    const std::string stationFileError = ApplyStationFile(options);
    if (options.Action == Command::History) {
        if (!stationFileError.empty()) {
            err << "korvalin-cli: " << stationFileError << '\n';
            return ToInt(ExitCode::Usage);
        }
        return ToInt(RunHistoryCommand(options, out, err));
    }
    const std::unique_ptr<IRunOutput> output = MakeOutput(options, out, err, terminal);
    if (!stationFileError.empty()) {
        output->Error(stationFileError);
        output->Summary({options.Action, {}, 0, ExitCode::Usage});
        return ToInt(ExitCode::Usage);
    }

    LoadedImage image;
    if (options.Action == Command::Write) {
        image = LoadImageForWrite(options.ImagePath);
        if (image.Code != ExitCode::Ok) {
            output->Error(image.Message);
            output->Summary({options.Action, {}, 0, image.Code});
            return ToInt(image.Code);
        }
    }

    std::string error;
    const BackendKind kind = options.Simulate ? BackendKind::SimulatedBench : SystemBridgeKind();
    const std::unique_ptr<IBridgeBackend> backend = MakeBackend(kind, &error);
    if (!backend) {
        // A malformed bench file is the user's input; a bridge library that cannot be loaded is
        // not.
        const ExitCode code =
            kind == BackendKind::SimulatedBench ? ExitCode::Usage : ExitCode::BridgeUnavailable;
        output->Error(error);
        output->Summary({options.Action, {}, 0, code});
        return ToInt(code);
    }
    // Only a write's jobs are recorded; the history is opened once the image is known good.
    const std::unique_ptr<IJobRecord> record =
        options.Action == Command::Write ? OpenCliJobRecord(*output, options, err) : nullptr;
    const ExitCode code =
        options.Action == Command::List
            ? ListDevices(backend->Bridge(), *output)
            : WorkOnDevices(*backend, *output, options,
                            options.Action == Command::Write
                                ? std::make_shared<const CurrentImage>(std::move(image.Image))
                                : nullptr,
                            record.get());
    std::string afterError;
    if (!backend->AfterJob(&afterError)) {
        output->Error(afterError);
    }
    return ToInt(code);
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool terminal) {
    return OutputChecked(RunCommand(args, out, err, terminal), out, err);
}

}  // namespace korvalin::cli
