// The checks the write command makes before a job exists, for every front end alike: the
// generation and family rules, then the image's size against the map the job would choose.
#pragma once

#include <cstdint>
#include <string>

#include "image/version.h"

namespace korvalin {

enum class WriteRefusal {
    None,
    VersionIncompatible,  // the generation rule
    FamilyIncompatible,   // the family rule
    ImageTooLarge,        // more than the chosen map can take
};

struct WriteCheck {
    WriteRefusal Refusal = WriteRefusal::None;
    std::string Message;  // the operator's text; empty when nothing is refused
    bool Passed() const { return Refusal == WriteRefusal::None; }
};

struct WriteCandidate {
    TFirmwareVersion Device;
    TFirmwareVersion Loader;  // its part number and suffix choose the map
    TFirmwareVersion Image;
    uint32_t ImageSize = 0;
    bool CheckVersion = true;  // false: the generation rule is skipped ("dontcheckversion")
};

// The first refusal in the order the operator meets them, or none.
WriteCheck CheckBeforeWrite(const WriteCandidate& candidate);

}  // namespace korvalin
