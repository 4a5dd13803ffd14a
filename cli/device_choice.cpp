// Choosing the devices a command works on: the station's choice, its refusal as an exit code.
#include "cli/device_choice.h"

#include "station/device_choice.h"

namespace korvalin::cli {

StationOptions StationOptionsOf(const CliOptions& options) {
    StationOptions station;
    station.Action =
        options.Action == Command::Write ? StationAction::Write : StationAction::Identify;
    station.Serial = options.Serial;
    station.All = options.All;
    station.Wait = options.Wait;
    station.CheckVersion = !options.DontCheckVersion;
    station.Source = kSourceCli;
    return station;
}

ExitCode ChoiceExitCode(bool severalDevices) {
    return severalDevices ? ExitCode::Usage : ExitCode::NoDevice;
}

DeviceChoice ChooseDevices(const std::vector<AttachedDevice>& listed, const CliOptions& options) {
    const StationChoice choice = korvalin::ChooseDevices(listed, StationOptionsOf(options));
    DeviceChoice result;
    result.Devices = choice.Devices;
    if (choice.Refusal != ChoiceRefusal::None) {
        result.Code = ChoiceExitCode(choice.Refusal == ChoiceRefusal::Several);
        result.Message = Render(choice.Message);
    }
    return result;
}

}  // namespace korvalin::cli
