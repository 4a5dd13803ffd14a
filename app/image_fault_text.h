// The operator's words for why an image is not taken: a bound image's trailer, a container's
// checks.
#pragma once

#include <string>

#include "image/bound_image.h"
#include "image/container.h"

namespace korvalin {

std::string TrailerFaultText(TrailerFault fault);
std::string ContainerFaultText(ContainerFault fault);

}  // namespace korvalin
