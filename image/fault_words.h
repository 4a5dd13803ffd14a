// The operator's words for why an image is not taken: a bound image's trailer, a container's
// checks. Nothing for a fault that has no words of its own; each front end says that its own way.
#pragma once

#include <optional>
#include <string>

#include "image/bound_image.h"
#include "image/container.h"

namespace korvalin {

std::optional<std::string> TrailerFaultWords(TrailerFault fault);
std::optional<std::string> ContainerFaultWords(ContainerFault fault);

}  // namespace korvalin
