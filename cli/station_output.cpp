// The station's events as korvalin-cli's output events.
#include "cli/station_output.h"

#include <type_traits>

namespace korvalin::cli {

void StationOutput::Show(const StationEvent& event) {
    std::visit(
        [this](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, TurnStartedValue>) {
                output_.DeviceFound(value.Device);
            } else if constexpr (std::is_same_v<T, DeviceIdentity>) {
                output_.Identified(value);
            } else if constexpr (std::is_same_v<T, Refusal>) {
                output_.Refused(value.Serial, value.Message);
            } else if constexpr (std::is_same_v<T, JobProgressValue>) {
                output_.Progress(value.Serial, value.Percent, value.Sector);
            } else if constexpr (std::is_same_v<T, DeviceWarning>) {
                output_.Warning(value.Serial, value.Text);
            } else if constexpr (std::is_same_v<T, DeviceOutcomeValue>) {
                Outcome(value);
            } else if constexpr (std::is_same_v<T, RunInterrupted>) {
                output_.Interrupted(value.Count);
            } else if constexpr (std::is_same_v<T, RunMessage>) {
                RunMessageShown(value);
            }
        },
        event);
}

// A write's device ends with its done event; one that failed before its job has no status (0)
// and no time. A refusal has said all already.
void StationOutput::Outcome(const DeviceOutcomeValue& outcome) {
    if (action_ != Command::Write || outcome.Result == korvalin::DeviceResult::Refused) {
        return;
    }
    const bool ok = outcome.Result == korvalin::DeviceResult::Written;
    output_.Done({outcome.Serial, ok, outcome.JobRan ? outcome.LastStatus : 0, outcome.Message,
                  outcome.JobRan ? outcome.Seconds : 0.0});
}

// Several devices and none named: the command line says which options name one or all.
void StationOutput::RunMessageShown(const RunMessage& message) {
    if (!message.IsError) {
        output_.RunWarning(message.Text);
    } else if (message.Words && message.Words->Id == TextId::SeveralDevices) {
        output_.Error(Render({TextId::SeveralDevicesNameOption, message.Words->Args}));
    } else {
        output_.Error(message.Text);
    }
}

}  // namespace korvalin::cli
