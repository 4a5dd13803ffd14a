// Version labels such as ZELT-9.13as: the record they parse into, and its display form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvalin {

// A parsed version label. Texts are 8-bit and compared byte for byte.
struct TFirmwareVersion {
    std::string Family;   // text before the first "-"; "unk" for the label "Unknown"
    std::string Suffix;   // text after the numbers, leading digits and dots removed
    uint16_t Number = 0;  // major * 100 + minor, modulo 65536; 0 means no version known
    uint32_t PartId = 0;  // microcontroller part id; only the boot loader's record carries it

    bool operator==(const TFirmwareVersion&) const = default;
};

// Parses `label` into `v`. Returns false when the label is not FAMILY-MAJOR.MINOR[suffix] or
// "Unknown". Family is assigned before any check, so it changes even on false; Number and Suffix
// change only on success, and Suffix only when the label has one (callers empty it first).
bool ParseVersion(TFirmwareVersion& v, std::string_view label);

// "FAMILY-MAJOR.MINORsuffix" with unpadded decimal numbers, or "Empty" for the family "unk".
std::string FormatVersion(const TFirmwareVersion& v);

}  // namespace korvalin
