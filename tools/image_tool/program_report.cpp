// The bound image of a program, as a report in JSON or readable lines.
#include "tools/image_tool/program_report.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "tools/image_tool/report_output.h"
#include "tools/image_tool/text_escape.h"

namespace korvalin::image_tool {

namespace {

// Describes the image bound into a program, first as data and then as JSON or text. The file is
// taken apart once, and when its trailer has no fault the bound bytes go through the same
// container report as a bare image file. Both output forms work from the finished report and do
// not go back to the file. A fault can lie in the trailer or in the image itself, and the
// trailer's takes precedence as the reason.
std::string_view FormatName(ProgramFormat format) {
    // Unknown would read as "elf" too; RunInfo rules it out before asking for a report.
    return format == ProgramFormat::Pe ? "pe" : "elf";
}

}  // namespace

std::string ProgramReport::Reason() const {
    if (Fault != TrailerFault::None) {
        return std::string(DescribeTrailerFault(Fault));
    }
    if (Image && !Image->Valid) {
        return "the bound image is not a valid firmware image: " + Image->Reason;
    }
    return "";
}

ProgramReport ReportProgram(std::span<const uint8_t> file) {
    const ProgramParts parts = TakeProgramApart(file);
    ProgramReport report;
    report.Format = parts.Layout.Format;
    // Bytes left after the appendable end are what counts as signed; no signature is verified
    // here.
    report.Signed = parts.AppendableEnd < file.size();
    report.Fault = parts.Binding.Fault;
    report.Trailer = parts.Binding.Trailer;
    if (report.Fault == TrailerFault::None) {
        const std::span<const uint8_t> bound = BoundImageBytes(file, parts);
        // ReportImage zeroes the checksum field in the bytes it gets, so it works on a copy of the
        // read-only file.
        std::vector<uint8_t> copy(bound.begin(), bound.end());
        report.Image = ReportImage(copy);
    }
    return report;
}

std::string ProgramReportJson(const ProgramReport& r) {
    // A trailer that was found but has a fault still shows its offset, length and digest; these
    // are null just for NoTrailer.
    const bool found = r.Fault != TrailerFault::NoTrailer;
    // The reason can quote raw version text from the image, and dump() throws on invalid UTF-8,
    // hence the conversion.
    nlohmann::ordered_json json = {
        {"program", FormatName(r.Format)},
        {"valid", r.Valid()},
        {"reason", Utf8OrLatin1(r.Reason())},
        {"signed", r.Signed},
        {"image_offset", found ? nlohmann::ordered_json(r.Trailer.ImageOffset) : nullptr},
        {"image_length", found ? nlohmann::ordered_json(r.Trailer.ImageLength) : nullptr},
        {"sha256", found ? nlohmann::ordered_json(DigestHex(r.Trailer.Digest)) : nullptr},
        {"image", r.Image ? ReportJsonObject(*r.Image) : nullptr},
    };
    return json.dump() + "\n";
}

std::string ProgramReportText(const ProgramReport& r, std::string_view fileName) {
    std::string text = PrintableText(fileName);
    text += FormatName(r.Format) == "pe" ? ": Windows program" : ": Linux program";
    if (r.Valid()) {
        text += " carrying a bound firmware image\n";
    } else if (r.Fault == TrailerFault::NoTrailer) {
        text += " carrying no bound image\n";
    } else {
        text += " whose bound image is not used: " + PrintableText(r.Reason()) + "\n";
    }
    if (r.Fault != TrailerFault::NoTrailer) {
        text += "  bound at      offset " + std::to_string(r.Trailer.ImageOffset) + ", " +
                std::to_string(r.Trailer.ImageLength) + " bytes\n";
        text += "  sha-256       " + DigestHex(r.Trailer.Digest) + "\n";
    }
    if (r.Signed) {
        text += "  signed        yes (a certificate table follows the image)\n";
    }
    if (r.Image) {
        // If the text had no newline, npos + 1 would wrap to 0 and the whole of it would be kept.
        const std::string image = ReportText(*r.Image, "");
        text += image.substr(image.find('\n') + 1);  // the container's lines without its headline
    }
    return text;
}

}  // namespace korvalin::image_tool
