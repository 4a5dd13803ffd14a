// Identifying one device and saying why it cannot be written.
#include "cli/device_identification.h"

#include <vector>

#include "flash/map_choice_note.h"
#include "flash/sector_map.h"
#include "link/discovery.h"
#include "link/identification.h"
#include "link/operator_report.h"
#include "text/render.h"

namespace korvalin::cli {
namespace {

// The reason as the JSON output names it.
std::string MapReasonName(MapReason reason) {
    switch (reason) {
        case MapReason::PartId:
            return "part_id";
        case MapReason::SuffixNoPart:
            return "suffix_no_part_id";
        case MapReason::SuffixUnknown:
            return "suffix_unknown_part_id";
    }
    return {};
}

// What the identification told the operator. Its only success message asks for a reconnect,
// after the firmware has started its boot loader.
class IdentificationReport final : public IOperatorReport {
  public:
    void AddLog(const std::string& text) override {
        if (!text.empty()) {
            LastLog = text;
        }
    }
    void ShowError(const std::string& text) override { Message = text; }
    void ShowResult(const std::string& text, bool isError) override {
        Message = text;
        LoaderStarted = LoaderStarted || !isError;
    }

    std::string LastLog;
    std::string Message;
    bool LoaderStarted = false;
};

std::string LabelOrEmpty(const TFirmwareVersion& version) {
    return version.Number != 0 ? FormatVersion(version) : std::string();
}

std::string ProblemText(const Identification& id, const IdentificationReport& report,
                        const std::string& openError) {
    if (id.DeviceVersion.Number != 0 && SerialNumberFromText(id.Identity.Serial) != 0) {
        return {};
    }
    if (!report.Message.empty()) {
        return report.Message;
    }
    if (!openError.empty()) {
        return OperatorText(TextId::OpenFailed, {openError});
    }
    if (id.DeviceVersion.Number != 0) {
        return OperatorText(TextId::CliSerialNotNumber, {id.Identity.Serial});
    }
    if (!report.LastLog.empty()) {
        return report.LastLog;
    }
    return OperatorText(TextId::CliNoFirmwareVersion);
}

}  // namespace

Identification IdentifyDevice(DeviceLink& link, const ListedDevice& device) {
    link.SelectDevice(device.Serial);
    link.Bridge().TakeOpenError();  // only this identification's open counts
    IdentificationReport report;
    Identification id;
    QueryDeviceInfo(link, report, id.DeviceVersion, id.LoaderVersion);
    const std::string openError = link.Bridge().TakeOpenError();

    id.Identity.Serial = device.Serial;
    id.Identity.Slot = device.Slot;
    id.Identity.Firmware = LabelOrEmpty(id.DeviceVersion);
    id.Identity.Loader = LabelOrEmpty(id.LoaderVersion);
    id.Identity.PartId = id.LoaderVersion.PartId;
    id.Identity.LoaderStarted = report.LoaderStarted;
    id.Problem = ProblemText(id, report, openError);
    // A device that cannot be written gets no job, so no map: one would be a guess from empty
    // records.
    if (id.Problem.empty()) {
        const MapChoiceNote note = ExplainSectorMap(id.LoaderVersion);
        const MapChoice& choice = note.Choice;
        id.Identity.SectorMap =
            choice.Map != nullptr ? std::string(choice.Map->Name) : std::string();
        id.Identity.SectorMapReason = MapReasonName(note.Reason);
    }
    return id;
}

}  // namespace korvalin::cli
