// The rules that decide whether an image may be written into a device, and their refusal texts.
#pragma once

#include <string_view>

#include "image/version.h"

namespace korvalin {

// The refusal texts are TextId::VersionIncompatible, BadImageFile and FamilyIncompatible.

// Generation rule for ZELT and MUVO devices: a boot loader from 1.05 on takes only images from
// 9.00 on, an older one only images below 9.00. Devices of other families always pass.
bool VersionRulePasses(const TFirmwareVersion& device, const TFirmwareVersion& loader,
                       const TFirmwareVersion& image);

// Which image families a device family accepts: its own, the partner family, or any when the
// device's family is empty or "unk".
bool FamilyRulePasses(const TFirmwareVersion& device, const TFirmwareVersion& image);

}  // namespace korvalin
