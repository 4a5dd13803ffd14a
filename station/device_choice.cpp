// Choosing the devices a station works on.
#include "station/device_choice.h"

#include <algorithm>

#include "station/discovery.h"

namespace korvalin {

namespace {

// Filters the listed devices by serial, then decides how many may be taken. The checks in
// ChooseDevices depend on their order: waiting accepts any number, then an empty result is
// refused, then a serial keeps one device, and last several are refused unless all were asked for.
bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string SerialList(const std::vector<AttachedDevice>& devices) {
    std::string list;
    for (const AttachedDevice& device : devices) {
        list += (list.empty() ? "" : ", ") + device.Serial;
    }
    return list;
}

StationChoice Refused(ChoiceRefusal refusal, TextId id, std::vector<std::string> args = {}) {
    return {{}, refusal, {id, std::move(args)}};
}

}  // namespace

bool SerialMatches(std::string_view listed, std::string_view given) {
    if (listed == given) {
        return true;
    }
    const int32_t number = SerialNumberFromText(listed);
    // Text without a leading number reads as 0, so 0 never matches by number; requiring digits
    // keeps "123x" from naming "00123".
    return AllDigits(given) && number != 0 && number == SerialNumberFromText(given);
}

StationChoice ChooseDevices(const std::vector<AttachedDevice>& listed,
                            const StationOptions& options) {
    std::vector<AttachedDevice> named;
    for (const AttachedDevice& device : listed) {
        if (!options.Serial || SerialMatches(device.Serial, *options.Serial)) {
            named.push_back(device);
        }
    }
    if (options.Wait) {
        // Returned ahead of the refusals, so the list may be empty or hold several devices.
        return {named, ChoiceRefusal::None, {}};  // the others may still be plugged in
    }
    if (options.Serial && named.empty()) {
        return Refused(ChoiceRefusal::NoDevice, TextId::NoSuchSerial, {*options.Serial});
    }
    if (named.empty()) {
        return Refused(ChoiceRefusal::NoDevice, TextId::NoDeviceAttached);
    }
    if (options.Serial) {
        named.resize(1);  // "123" may name both "123" and "00123": the first listed
    }
    // A serial has left one device by now, so this stops just a choice made without one.
    if (named.size() > 1 && !options.All) {
        return Refused(ChoiceRefusal::Several, TextId::SeveralDevices, {SerialList(named)});
    }
    return {named, ChoiceRefusal::None, {}};
}

}  // namespace korvalin
