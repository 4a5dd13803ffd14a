// One event of the station engine as a value, so that a front end can queue it, hand it to
// another thread and replay it into the tiles.
#pragma once

#include <string>
#include <variant>

#include "station/station_events.h"

namespace korvalin {

struct DeviceWarning {
    std::string Serial;
    std::string Slot;
    std::string Text;
};

struct DeviceDetached {
    std::string Serial;
    std::string Slot;
};

// Attached and TurnStarted carry the same value; the tag keeps them apart.
struct TurnStartedValue {
    AttachedDevice Device;
};

struct RunInterrupted {
    int Count = 1;
};

struct RunMessage {
    bool IsError = false;  // RunError; else RunWarning
    std::string Text;
};

using StationEvent = std::variant<AttachedDevice, TurnStartedValue, DeviceIdentity, Refusal,
                                  JobStartValue, JobProgressValue, JobLogLine, DeviceWarning,
                                  DeviceOutcomeValue, DeviceDetached, RunInterrupted, RunMessage>;

// The slot an event is about; empty for the events of the whole run.
std::string EventSlot(const StationEvent& event);
// The serial of the device an event is about; empty for the events of the whole run.
std::string EventSerial(const StationEvent& event);

}  // namespace korvalin
