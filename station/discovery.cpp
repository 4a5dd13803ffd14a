// The device enumeration and the presence check.
#include "station/discovery.h"

#include "image/decimal_scan.h"

#include <optional>

namespace korvalin {

namespace {

constexpr uint32_t kAttemptBudget = 20;    // attempts per search; a device that has just been
                                           // plugged in may not list its texts yet
constexpr uint32_t kAttemptPauseMs = 300;  // after each attempt that found nothing: 20 attempts
                                           // give a new device about 6 s

// One attempt at one index: the device found there, or nullopt.
std::optional<FoundDevice> TryIndex(IBridge& bridge, IOperatorReport& report, uint32_t index,
                                    std::string_view description) {
    std::string listed;
    const BridgeStatus status = bridge.ListDescription(index, &listed);
    if (status != BridgeStatus::Ok) {
        report.AddLog("FT_ListDevices(" + std::to_string(index) + ") failed with " +
                      std::to_string(static_cast<int>(status)));
        return std::nullopt;
    }
    report.AddLog("found dev " + std::string(description));
    if (ListedText(listed) != description) {
        return std::nullopt;
    }
    std::string serial;
    if (bridge.ListSerial(index, &serial) != BridgeStatus::Ok) {
        return std::nullopt;
    }
    FoundDevice found;
    found.Found = true;
    found.Index = index;
    found.SerialText = ListedText(serial);
    found.SerialNumber = SerialNumberFromText(found.SerialText);
    return found;
}

// Drops what a search would log.
class SilentReport final : public IOperatorReport {
  public:
    void AddLog(const std::string& /*text*/) override {}
    void ShowError(const std::string& /*text*/) override {}
    void ShowResult(const std::string& /*text*/, bool /*isError*/) override {}
};

}  // namespace

int32_t SerialNumberFromText(std::string_view text) {
    // atol: what "%d" would read, and 0 when no digit follows.
    size_t pos = 0;
    return ScanDecimal(text, pos).value_or(0);
}

FoundDevice EnumerateDevices(IBridge& bridge, IClock& clock, IOperatorReport& report,
                             std::string_view description, std::stop_token stop) {
    uint32_t count = 0;
    if (bridge.ListCount(&count) != BridgeStatus::Ok) {
        report.AddLog("FT_ListDevices failed");
        return {};
    }
    if (count == 0) {
        report.AddLog("FT_ListDevices = 0");
        return {};
    }
    uint32_t budget = kAttemptBudget;
    for (uint32_t index = 0; index < count && !stop.stop_requested(); ++index) {
        // The first index takes the whole budget; every later index gets one attempt.
        do {
            if (auto found = TryIndex(bridge, report, index, description)) {
                return *found;
            }
            if (stop.stop_requested()) {
                return {};
            }
            clock.SleepMs(kAttemptPauseMs);
            if (budget != 0) {
                --budget;
            }
        } while (budget != 0 && !stop.stop_requested());
    }
    return {};
}

std::vector<FoundDevice> ListMatchingDevices(IBridge& bridge, std::string_view description) {
    std::vector<FoundDevice> devices;
    uint32_t count = 0;
    if (bridge.ListCount(&count) != BridgeStatus::Ok) {
        return devices;
    }
    SilentReport silent;
    for (uint32_t index = 0; index < count; ++index) {
        if (auto found = TryIndex(bridge, silent, index, description)) {
            devices.push_back(std::move(*found));
        }
    }
    return devices;
}

bool DevicePresent(DeviceLink& link, std::string_view description) {
    std::string serial;
    std::string listed;
    return link.DeviceInfo(&serial, &listed) && ListedText(listed).starts_with(description);
}

}  // namespace korvalin
