// Finding a supported device among the listed bridge devices, and checking that the open one is
// still there.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "link/bridge.h"
#include "link/clock.h"
#include "link/transport.h"
#include "station/operator_report.h"

namespace korvalin {

// The search's result: the index, serial number and serial text of the first listed device whose
// description matched; Found false when there was none.
struct FoundDevice {
    bool Found = false;
    uint32_t Index = 0;
    int32_t SerialNumber = 0;  // 0 when the serial text does not begin with a number
    std::string SerialText;
};

// The serial number as the C library's atol reads it: leading white space, an optional sign, the
// decimal digits up to the first other character; 0 when there are none. Out-of-range values stop
// at the int32 limits.
int32_t SerialNumberFromText(std::string_view text);

// Lists the bridge devices and picks the first whose description is exactly description and whose
// serial number can be read, logging each attempt. Twenty attempts, 300 ms apart, for the first
// index; once they are spent, one attempt for each later index, so a search ends after at most
// 20 + count - 1 attempts. A stop request ends it after the attempt or pause under way.
FoundDevice EnumerateDevices(IBridge& bridge, IClock& clock, IOperatorReport& report,
                             std::string_view description, std::stop_token stop = {});

// Every listed device whose description is exactly description and whose serial number can be
// read, in the bridge's order: one pass, no retries, nothing logged (the station's roster).
std::vector<FoundDevice> ListMatchingDevices(IBridge& bridge, std::string_view description);

// True when the open device answers and its description begins with description.
bool DevicePresent(DeviceLink& link, std::string_view description);

}  // namespace korvalin
