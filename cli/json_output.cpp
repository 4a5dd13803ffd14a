// The JSON lines of --json.
#include "cli/json_output.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/event_time.h"

namespace korvalin::cli {

namespace {

using Json = nlohmann::ordered_json;

// The summary's lists of devices: each names the devices that ended one way.
std::vector<std::pair<DeviceResult, std::string>> SummaryLists(Command command) {
    // Summary writes the lists in this order. An outcome whose result has no pair for its command
    // appears in no list.
    switch (command) {
        case Command::List:
        case Command::History:  // not a run of devices
            return {};
        case Command::Identify:
            return {{DeviceResult::Identified, "identified"}, {DeviceResult::Failed, "failed"}};
        case Command::Write:
            return {{DeviceResult::Written, "written"},
                    {DeviceResult::Failed, "failed"},
                    {DeviceResult::Refused, "refused"}};
    }
    return {};
}

// Why the sector map was chosen; empty when no map was.
std::string_view MapReasonName(const std::optional<SectorMapReason>& reason) {
    // A device without a map still gets the sector_map_reason key, with an empty text.
    if (!reason) {
        return "";
    }
    switch (*reason) {
        case SectorMapReason::PartId:
            return "part_id";
        case SectorMapReason::SuffixNoPartId:
            return "suffix_no_part_id";
        case SectorMapReason::SuffixUnknownPartId:
            return "suffix_unknown_part_id";
    }
    return "";
}

std::string_view CommandName(Command command) {
    switch (command) {
        case Command::List:
            return "list";
        case Command::Identify:
            return "identify";
        case Command::Write:
            return "write";
        case Command::History:
            return "history";
    }
    return "";
}

}  // namespace

// Only a reference to out is kept, so the stream must outlive this object.
JsonOutput::JsonOutput(std::ostream& out, Now now) : out_(out), now_(std::move(now)) {}

namespace {

// Builds the start of every event. The ordered JSON type keeps keys as they were added, so event
// and time lead each line, and the keys a caller adds follow in its own order. The clock is read
// here, when the event is built.
Json Event(std::string_view name, const JsonOutput::Now& now) {
    return Json{{"event", name}, {"time", IsoUtcTime(now())}};
}

void WriteLine(std::ostream& out, const Json& event) {
    // Texts from a device are not checked to be UTF-8: a stray byte becomes U+FFFD.
    out << event.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
}

}  // namespace

// Uses find, so asking for an unknown serial adds nothing to the map. A serial that no device
// event named gives an empty slot, and the event keeps its slot key.
std::string JsonOutput::SlotOf(const std::string& serial) const {
    const auto found = slots_.find(serial);
    return found != slots_.end() ? found->second : std::string();
}

void JsonOutput::DeviceFound(const AttachedDevice& device) {
    // Must come before the device's other events, which carry only its serial and look the slot up
    // here. A device found again under the same serial replaces its old slot.
    slots_[device.Serial] = device.Slot;
    Json event = Event("device", now_);
    event["serial"] = device.Serial;
    event["slot"] = device.Slot;
    event["location"] = device.Location;
    WriteLine(out_, event);
}

void JsonOutput::Identified(const DeviceIdentity& identity) {
    Json event = Event("identified", now_);
    event["serial"] = identity.Serial;
    event["slot"] = identity.Slot;
    event["firmware"] = identity.Firmware;
    event["loader"] = identity.Loader;
    event["part_id"] = identity.PartId;
    event["sector_map"] = identity.SectorMap;
    event["sector_map_reason"] = MapReasonName(identity.MapReason);
    event["loader_started"] = identity.LoaderStarted;
    WriteLine(out_, event);
}

void JsonOutput::Refused(const std::string& serial, const std::string& reason) {
    Json event = Event("refused", now_);
    event["serial"] = serial;
    event["slot"] = SlotOf(serial);
    event["reason"] = reason;
    WriteLine(out_, event);
}

void JsonOutput::Progress(const std::string& serial, int32_t percent, int32_t sector) {
    Json event = Event("progress", now_);
    event["serial"] = serial;
    event["slot"] = SlotOf(serial);
    event["percent"] = percent;
    event["sector"] = sector;
    WriteLine(out_, event);
}

void JsonOutput::Warning(const std::string& serial, const std::string& text) {
    Json event = Event("warning", now_);
    event["serial"] = serial;
    event["slot"] = SlotOf(serial);
    event["message"] = text;
    WriteLine(out_, event);
}

void JsonOutput::Done(const JobDone& done) {
    Json event = Event("done", now_);
    event["serial"] = done.Serial;
    event["slot"] = SlotOf(done.Serial);
    event["ok"] = done.Ok;
    event["status"] = done.Status;
    event["message"] = done.Message;
    // For example 12.34567 becomes 12345.67, rounds to 12346 and is written as 12.346.
    event["seconds"] = std::round(done.Seconds * 1000.0) / 1000.0;  // to the millisecond
    WriteLine(out_, event);
}

void JsonOutput::Interrupted(int count) {
    Json event = Event("interrupted", now_);
    event["count"] = count;
    WriteLine(out_, event);
}

void JsonOutput::Error(const std::string& message) {
    Json event = Event("error", now_);
    event["message"] = message;
    WriteLine(out_, event);
}

// A warning about no device: the warning event without a serial.
void JsonOutput::RunWarning(const std::string& message) {
    Json event = Event("warning", now_);
    event["message"] = message;
    WriteLine(out_, event);
}

void JsonOutput::Summary(const RunSummary& summary) {
    Json event = Event("summary", now_);
    event["command"] = CommandName(summary.Action);
    // Only a list run carries this count; it gets no device lists, as SummaryLists is empty for
    // it.
    if (summary.Action == Command::List) {
        event["listed"] = summary.Listed;
    }
    // Goes through all outcomes once per list, so each list keeps the order in which its devices
    // ended. A write run that ended with A written, B failed and C written gives written A and C,
    // failed B, and an empty refused list.
    for (const auto& [result, key] : SummaryLists(summary.Action)) {
        // Starts as an array because a default Json value is null: a list without devices is then
        // written as [] and readers can loop over it.
        Json devices = Json::array();
        for (const DeviceOutcome& outcome : summary.Outcomes) {
            if (outcome.Result == result) {
                // The three name and value pairs become one JSON object in the array.
                devices.push_back({{"serial", outcome.Serial},
                                   {"slot", SlotOf(outcome.Serial)},
                                   {"message", outcome.Message}});
            }
        }
        event[key] = devices;
    }
    event["exit_code"] = ToInt(summary.Code);
    WriteLine(out_, event);
}

}  // namespace korvalin::cli
