// Choosing the devices a command works on.
#include "cli/device_choice.h"

#include <algorithm>

#include "link/discovery.h"
#include "text/render.h"

namespace korvalin::cli {

namespace {

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string SerialList(const std::vector<ListedDevice>& devices) {
    std::string list;
    for (const ListedDevice& device : devices) {
        list += (list.empty() ? "" : ", ") + device.Serial;
    }
    return list;
}

}  // namespace

bool SerialMatches(std::string_view listed, std::string_view given) {
    if (listed == given) {
        return true;
    }
    const int32_t number = SerialNumberFromText(listed);
    return AllDigits(given) && number != 0 && number == SerialNumberFromText(given);
}

DeviceChoice ChooseDevices(const std::vector<ListedDevice>& listed, const CliOptions& options) {
    std::vector<ListedDevice> named;
    for (const ListedDevice& device : listed) {
        if (!options.Serial || SerialMatches(device.Serial, *options.Serial)) {
            named.push_back(device);
        }
    }
    if (options.Wait) {
        return {named, ExitCode::Ok, {}};  // the others may still be plugged in
    }
    if (options.Serial && named.empty()) {
        return {{}, ExitCode::NoDevice, OperatorText(TextId::CliNoSuchSerial, {*options.Serial})};
    }
    if (named.empty()) {
        return {{}, ExitCode::NoDevice, OperatorText(TextId::CliNoDeviceAttached)};
    }
    if (options.Serial) {
        named.resize(1);  // "123" may name both "123" and "00123": the first listed
    }
    if (named.size() > 1 && !options.All) {
        return {{}, ExitCode::Usage, OperatorText(TextId::CliSeveralDevices, {SerialList(named)})};
    }
    return {named, ExitCode::Ok, {}};
}

}  // namespace korvalin::cli
