// What every front end agrees on about the devices and their plugging.
#pragma once

#include <chrono>
#include <string_view>

namespace korvalin {

// The USB description of the bridge inside a supported device.
inline constexpr std::string_view kDeviceDescription = "Velmorant";

// After a device change the search waits this long for the burst of changes to end.
inline constexpr std::chrono::milliseconds kSettleTime{500};

}  // namespace korvalin
