// What `info` says about a program file: the image bound into it, if any, checked whole.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "image/bound_image.h"
#include "tools/image_tool/image_report.h"

namespace korvalin::image_tool {

struct ProgramReport {
    ProgramFormat Format = ProgramFormat::Unknown;
    bool Signed = false;  // a Windows program with a certificate table
    TrailerFault Fault = TrailerFault::NoTrailer;
    BoundTrailer Trailer;              // when the trailer was found
    std::optional<ImageReport> Image;  // the bound container, when it is whole
    bool Valid() const { return Fault == TrailerFault::None && Image && Image->Valid; }
    std::string Reason() const;  // empty when Valid
};

// Takes `file`, a whole ELF or PE file, apart. The bound container's copy is checked as any
// container (its checksum field zeroed in the copy only).
ProgramReport ReportProgram(std::span<const uint8_t> file);

std::string ProgramReportJson(const ProgramReport& report);
std::string ProgramReportText(const ProgramReport& report, std::string_view fileName);

}  // namespace korvalin::image_tool
