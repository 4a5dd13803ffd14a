// Asking the device's boot loader for the firmware version, its own version and the part number;
// telling running application firmware to start the boot loader.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "image/version.h"
#include "link/transport.h"
#include "station/operator_report.h"
#include "text/text_id.h"

namespace korvalin {

// What the identification tells the operator as it runs, as a text id and its arguments: a log
// line, an error (the window's ShowError), or the one result that is no error (the boot loader
// was started: reconnect the device).
enum class NoteKind { Log, Error, Result };

struct IdentificationNote {
    NoteKind Kind = NoteKind::Log;
    TextId Id = TextId::NoAnswer;
    std::vector<std::string> Args;
};

using IdentificationNotes = std::function<void(const IdentificationNote&)>;

// As below, telling the operator through notes, in the order the texts are said.
void QueryDeviceInfo(DeviceLink& link, const IdentificationNotes& notes,
                     TFirmwareVersion& deviceVersion, TFirmwareVersion& loaderVersion,
                     std::stop_token stop = {});

// Resets both records, opens the link, asks the three questions and fills the records with what
// the device answered; a device that stays silent is sent the text command that starts its boot
// loader. A loader question still without a whole answer after its attempts leaves the device
// unidentified, said as an error; a device that goes is asked nothing more, and that is said as a
// log line. Logs and reports as it goes; the link is closed again on every path. A stop request
// ends it between two exchanges and cuts its pauses short; closing the link on another thread ends
// the exchange under way.
void QueryDeviceInfo(DeviceLink& link, IOperatorReport& report, TFirmwareVersion& deviceVersion,
                     TFirmwareVersion& loaderVersion, std::stop_token stop = {});

}  // namespace korvalin
