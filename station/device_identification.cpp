// Identifying one device and saying why it cannot be written.
#include "station/device_identification.h"

#include <optional>
#include <utility>
#include <vector>

#include "flash/map_choice_note.h"
#include "flash/sector_map.h"
#include "station/discovery.h"
#include "station/identification.h"

namespace korvalin {
namespace {

SectorMapReason ReasonOf(MapReason reason) {
    switch (reason) {
        case MapReason::PartId:
            return SectorMapReason::PartId;
        case MapReason::SuffixNoPart:
            return SectorMapReason::SuffixNoPartId;
        case MapReason::SuffixUnknown:
            return SectorMapReason::SuffixUnknownPartId;
    }
    return SectorMapReason::PartId;
}

// What the identification told the operator: its last log line, its message and the log lines
// said after the message. Its only success message asks for a reconnect, after the firmware has
// started its boot loader.
struct HeardNotes {
    std::optional<OperatorMessage> LastLog;
    std::optional<OperatorMessage> Message;
    std::vector<OperatorMessage> LogAfterMessage;
    bool LoaderStarted = false;
    bool DeviceGone = false;

    // Keeps the note; false for a log line that must wait for the message said before it.
    bool Take(const IdentificationNote& note) {
        OperatorMessage message{note.Id, note.Args};
        if (note.Kind != NoteKind::Log) {
            LoaderStarted = LoaderStarted || note.Kind == NoteKind::Result;
            Message = std::move(message);
            return true;
        }
        DeviceGone = DeviceGone || note.Id == TextId::DeviceGone;
        LastLog = message;
        if (Message) {
            LogAfterMessage.push_back(std::move(message));
            return false;
        }
        return true;
    }
};

std::string LabelOrEmpty(const TFirmwareVersion& version) {
    return version.Number != 0 ? FormatVersion(version) : std::string();
}

// Whatever the identification said as a message, or a device gone, keeps it from being written;
// otherwise a firmware version and a serial number make a device that can be.
std::optional<OperatorMessage> ProblemOf(const DeviceIdentity& id, const HeardNotes& heard,
                                         const std::string& openError) {
    if (heard.DeviceGone) {
        return OperatorMessage{TextId::DeviceGone, {}};
    }
    if (heard.Message) {
        return heard.Message;
    }
    if (id.DeviceVersion.Number != 0 && SerialNumberFromText(id.Serial) != 0) {
        return std::nullopt;
    }
    if (!openError.empty()) {
        return OperatorMessage{TextId::OpenFailed, {openError}};
    }
    if (id.DeviceVersion.Number != 0) {
        return OperatorMessage{TextId::SerialNotNumber, {id.Serial}};
    }
    if (heard.LastLog) {
        return heard.LastLog;
    }
    return OperatorMessage{TextId::NoFirmwareVersion, {}};
}

}  // namespace

DeviceIdentity IdentifyDevice(DeviceLink& link, const AttachedDevice& device,
                              const IdentificationLog& log, std::stop_token stop) {
    link.SelectDevice(device.Serial);
    link.Bridge().TakeOpenError();  // only this identification's open counts
    HeardNotes heard;
    DeviceIdentity id;
    const IdentificationNotes notes = [&heard, &log](const IdentificationNote& note) {
        if (heard.Take(note) && note.Kind == NoteKind::Log && log) {
            log({note.Id, note.Args});
        }
    };
    QueryDeviceInfo(link, notes, id.DeviceVersion, id.LoaderVersion, std::move(stop));
    const std::string openError = link.Bridge().TakeOpenError();

    id.Serial = device.Serial;
    id.Slot = device.Slot;
    id.Firmware = LabelOrEmpty(id.DeviceVersion);
    id.Loader = LabelOrEmpty(id.LoaderVersion);
    id.PartId = id.LoaderVersion.PartId;
    id.LoaderStarted = heard.LoaderStarted;
    id.Problem = ProblemOf(id, heard, openError);
    id.ProblemIsMessage = id.Problem.has_value() && heard.Message.has_value() && !heard.DeviceGone;
    id.LogAfterMessage = std::move(heard.LogAfterMessage);
    id.DeviceGone = heard.DeviceGone;
    // A device that cannot be written gets no job, so no map: one would be a guess from records
    // the device did not complete.
    if (!id.Problem) {
        const MapChoiceNote note = ExplainSectorMap(id.LoaderVersion);
        const MapChoice& choice = note.Choice;
        id.SectorMap = choice.Map != nullptr ? std::string(choice.Map->Name) : std::string();
        id.MapReason = ReasonOf(note.Reason);
    }
    return id;
}

}  // namespace korvalin
