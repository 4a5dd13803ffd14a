// The service exchange behind the hidden chord: one service request, the answer as a caption.
#pragma once

#include <optional>
#include <string>

#include "link/transport.h"

namespace korvalin {

inline constexpr const char* kServiceCaptionOk = "OK";
inline constexpr const char* kServiceCaptionFail = "Fail";

// Opens the link, sends the service request, reads the reply and closes the link again. The new
// window caption: "OK" for a valid success reply, "Fail" otherwise; nullopt (caption unchanged)
// when the device cannot be opened. Never call it while a flashing job holds the link.
std::optional<std::string> ServiceTest(DeviceLink& link);

}  // namespace korvalin
