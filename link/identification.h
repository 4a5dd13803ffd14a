// Asking the device's boot loader for the firmware version, its own version and the part number;
// telling running application firmware to start the boot loader.
#pragma once

#include <stop_token>

#include "image/version.h"
#include "link/operator_report.h"
#include "link/transport.h"

namespace korvalin {

// Resets both records, opens the link, asks the three questions and fills the records with what
// the device answered; a device that stays silent is sent the text command that starts its boot
// loader. Logs and reports as it goes; the link is closed again on every path. A stop request ends
// it between two exchanges and cuts its pauses short; closing the link on another thread ends the
// exchange under way.
void QueryDeviceInfo(DeviceLink& link, IOperatorReport& report, TFirmwareVersion& deviceVersion,
                     TFirmwareVersion& loaderVersion, std::stop_token stop = {});

}  // namespace korvalin
