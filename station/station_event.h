// What the station engine tells its front end, device by device: one value per event, in the
// order they happen, handed to one handler. Every event comes on the station's own thread (the
// one that runs Station::Run), never from a job's thread, so a front end needs no lock of its
// own; a front end that paints on another thread queues the values without waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "flash/sector_steps.h"
#include "flash/write_outcome.h"
#include "station/attached_device.h"
#include "station/device_identity.h"
#include "station/operator_message.h"

namespace korvalin {

// The device's turn begins: it is identified next, then (write) checked and written.
struct TurnStartedValue {
    AttachedDevice Device;
};

// Which rule refused a device before any job.
enum class RefusalRule { Version, Family, Size, Other };

struct Refusal {
    std::string Serial;
    std::string Slot;
    RefusalRule Rule = RefusalRule::Other;
    std::string Message;  // the operator's text, as the window shows it
};

struct JobStartValue {
    std::string Serial;
    std::string Slot;
    std::string JobId;  // the history's UUID for the job; empty when not recorded
};

// A job's bar moved. Progress is a latest-value stream: a consumer may see only the newest.
struct JobProgressValue {
    std::string Serial;
    std::string Slot;
    uint32_t BlocksDone = 0;
    uint32_t BlocksTotal = 0;
    int32_t Percent = 0;  // as the window's bar shows it
    int32_t Sector = -1;  // the sector being worked on
};

struct JobLogLine {
    std::string Serial;
    std::string Slot;
    std::string Line;  // one finished line, time prefix included
};

// A warning to the operator about one device (a block of only 0xFF, the device gone).
struct DeviceWarning {
    std::string Serial;
    std::string Slot;
    std::string Text;
};

// How one device's turn ended.
enum class DeviceResult { Written, Identified, Failed, Refused, Stopped };

struct DeviceOutcomeValue {
    std::string Serial;
    std::string Slot;
    DeviceResult Result = DeviceResult::Failed;
    std::string Message;  // the operator's text
    bool JobRan = false;  // false: the device failed before any job (no status, no time)
    int32_t LastStatus = 0;
    std::vector<uint16_t> ProtectedSectors;
    JobCounters Counters;
    double Seconds = 0;     // from the job's start to its end, as the station saw them
    double JobSeconds = 0;  // the job's own time on its thread, without the hand-overs
};

// The device is no longer listed.
struct DeviceDetached {
    std::string Serial;
    std::string Slot;
};

// SIGINT/SIGTERM or the front end's interrupt: count 1 lets the running jobs end, 2 ends them.
struct RunInterrupted {
    int Count = 1;
};

// A message about the whole run. An error: the plug watch cannot be set up, no device is chosen.
// A warning: a fault that does not stop the run (the job history cannot be written).
struct RunMessage {
    bool IsError = false;
    std::string Text;
    // What Text says, when the engine chose the words: a front end may say it in its own terms.
    std::optional<OperatorMessage> Words;
};

// AttachedDevice: a matching device is listed that was not at the previous search (every one at
// the start).
using StationEvent = std::variant<AttachedDevice, TurnStartedValue, DeviceIdentity, Refusal,
                                  JobStartValue, JobProgressValue, JobLogLine, DeviceWarning,
                                  DeviceOutcomeValue, DeviceDetached, RunInterrupted, RunMessage>;

// Where the station's events go; called on the station's thread.
using StationEventHandler = std::function<void(StationEvent)>;

// The slot an event is about; empty for the events of the whole run.
std::string EventSlot(const StationEvent& event);
// The serial of the device an event is about; empty for the events of the whole run.
std::string EventSerial(const StationEvent& event);

}  // namespace korvalin
