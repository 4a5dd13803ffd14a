// What a run of korvalin-cli reports, device by device, whatever the output looks like.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/exit_codes.h"
#include "station/device_identity.h"
#include "station/station_event.h"

namespace korvalin::cli {

// How one device's turn ended, as the command line reports it: the engine's result with a
// stopped device counted as failed, so that the words, the counts, the JSON lists and the exit
// code know four results only.
enum class DeviceResult { Written, Identified, Failed, Refused };

struct DeviceOutcome {
    std::string Serial;
    DeviceResult Result = DeviceResult::Failed;
    std::string Message;  // the operator's text
};

// The end of a job, as its completion reports it.
struct JobDone {
    std::string Serial;
    bool Ok = false;
    int32_t Status = 0;  // the job's last status
    std::string Message;
    double Seconds = 0;
};

struct RunSummary {
    Command Action = Command::List;
    std::vector<DeviceOutcome> Outcomes;  // in the order the devices ended
    size_t Listed = 0;                    // list: the devices listed
    ExitCode Code = ExitCode::Ok;
};

// The events of a run, in the order they happen; all calls come from one thread.
class IRunOutput {
  public:
    virtual ~IRunOutput() = default;
    virtual void DeviceFound(const AttachedDevice& device) = 0;
    virtual void Identified(const DeviceIdentity& identity) = 0;
    virtual void Refused(const std::string& serial, const std::string& reason) = 0;
    // A job's bar moved: percent as the window's bar shows it, the sector being worked on.
    virtual void Progress(const std::string& serial, int32_t percent, int32_t sector) = 0;
    // A job's warning to the operator (a block of only 0xFF).
    virtual void Warning(const std::string& serial, const std::string& text) = 0;
    virtual void Done(const JobDone& done) = 0;
    // A SIGINT or SIGTERM came: the first (count 1) lets the running jobs end, the second ends
    // them at once.
    virtual void Interrupted(int count) = 0;
    // A message about the whole run (the image cannot be read, no device matches).
    virtual void Error(const std::string& message) = 0;
    // A fault of the whole run that does not stop it (the job history cannot be written).
    virtual void RunWarning(const std::string& message) = 0;
    virtual void Summary(const RunSummary& summary) = 0;
};

}  // namespace korvalin::cli
