// What identifying one device learnt: a plain value that every front end renders in its own way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/version.h"
#include "station/operator_message.h"

namespace korvalin {

// Why the sector map was chosen, as the JSON output names it.
enum class SectorMapReason { PartId, SuffixNoPartId, SuffixUnknownPartId };

struct DeviceIdentity {
    std::string Serial;    // the listed text
    std::string Slot;      // where the device is attached (USB port path, location id, bench port)
    std::string Firmware;  // formatted label; empty when the device reported none
    std::string Loader;    // the same for the boot loader
    uint32_t PartId = 0;
    std::string SectorMap;                     // the map a job would use; empty when not writable
    std::optional<SectorMapReason> MapReason;  // set with SectorMap
    // The firmware was told to start its boot loader and did: the device must be replugged.
    bool LoaderStarted = false;
    // Why the device cannot be written; none when it can (a firmware version and a serial number
    // were read).
    std::optional<OperatorMessage> Problem;
    // The identification told the problem as a message the operator must see at once (an error,
    // or with LoaderStarted the request to reconnect), not only in its log lines.
    bool ProblemIsMessage = false;
    // Log lines said after that message, in order. A front end that shows the message in a box
    // logs these once it has shown the box, as they were said; the identification's log is not
    // given them.
    std::vector<OperatorMessage> LogAfterMessage;
    // The device went during the identification (the problem says so): an unplug, to be told as
    // every unplug is.
    bool DeviceGone = false;
    // The records as the device answered them, for the checks and the job.
    TFirmwareVersion DeviceVersion;
    TFirmwareVersion LoaderVersion;

    bool Writable() const { return !Problem.has_value(); }
};

}  // namespace korvalin
