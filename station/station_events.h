// What the station engine tells its front end, device by device: plain values, in the order they
// happen. Every call comes on the station's own thread (the one that runs Station::Run), never
// from a job's thread, so a front end needs no lock of its own; a front end that paints on
// another thread hands the values over without waiting (see JobMailbox for the job's own flow).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flash/sector_steps.h"
#include "flash/write_outcome.h"
#include "station/device_identity.h"
#include "station/operator_message.h"

namespace korvalin {

// A matching bridge device as the bridge lists it.
struct AttachedDevice {
    std::string Serial;    // the listed text
    std::string Slot;      // where it is attached, stable across re-plugs into the same port
    std::string Location;  // the system's name for it (the tty node on Linux); may be empty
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

class IStationEvents {
  public:
    virtual ~IStationEvents() = default;
    // A matching device is listed that was not at the previous search (every one at the start).
    virtual void Attached(const AttachedDevice& device) = 0;
    // The device's turn begins: it is identified next, then (write) checked and written.
    virtual void TurnStarted(const AttachedDevice& device) = 0;
    virtual void Identified(const DeviceIdentity& identity) = 0;
    virtual void Refused(const Refusal& refusal) = 0;
    virtual void JobStarted(const JobStartValue& started) = 0;
    virtual void Progress(const JobProgressValue& progress) = 0;
    virtual void LogLine(const JobLogLine& line) = 0;
    // A warning to the operator about one device (a block of only 0xFF, the device gone).
    virtual void Warning(const std::string& serial, const std::string& slot,
                         const std::string& text) = 0;
    virtual void Outcome(const DeviceOutcomeValue& outcome) = 0;
    // The device is no longer listed.
    virtual void Detached(const std::string& serial, const std::string& slot) = 0;
    // SIGINT/SIGTERM or the front end's interrupt: count 1 lets the running jobs end, 2 ends them.
    virtual void Interrupted(int count) = 0;
    // A message about the whole run (the plug watch cannot be set up, no device matches).
    virtual void RunError(const std::string& message) = 0;
    // A fault of the whole run that does not stop it (the job history cannot be written).
    virtual void RunWarning(const std::string& message) = 0;
};

}  // namespace korvalin
