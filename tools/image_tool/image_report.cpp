// Turning the container checks into a report with a precise reason.
#include "tools/image_tool/image_report.h"

#include <algorithm>

#include "image/container.h"
#include "image/version.h"
#include "tools/image_tool/text_escape.h"

namespace korvalin::image_tool {

namespace {

// Turns the outcome of the container checks into a report: a sentence giving the reason, plus the
// fields the checks got to. The whole-buffer entry point passes the front of the bytes and the
// full size to the head-only one, which runs the checks once and then fills the report in stages,
// stopping at the stage the fault belongs to. A file too long to be a container gets its report
// from the size alone.
std::string HeaderPastEndReason(const ContainerView& view, uint64_t size) {
    // The parts are tried in file order, so the first one that does not fit is named. With a
    // version length of 30 in a 20-byte file, the text would end at 8 + 30 = 38, and the version
    // text is blamed.
    const size_t versionEnd = kFixedHeaderSize + view.VersionLength;
    const std::string fileSize = " the end of the file (" + std::to_string(size) + " bytes)";
    if (versionEnd > size) {
        return "the version text (" + std::to_string(view.VersionLength) +
               " bytes from offset 8) reaches past" + fileSize;
    }
    if (versionEnd + kDateLengthSize > size) {
        return "the date length field at offset " + std::to_string(versionEnd) + " lies past" +
               fileSize;
    }
    // Reached by elimination: the version text and the date length field both fit.
    return "the date text (" + std::to_string(view.DateLength) + " bytes from offset " +
           std::to_string(versionEnd + kDateLengthSize) + ") reaches past" + fileSize;
}

std::string Reason(const ContainerResult& result, uint64_t size) {
    const ContainerView& view = result.View;
    switch (result.Fault) {
        case ContainerFault::None:
            return "";
        case ContainerFault::TooShort:
            return "the file is " + std::to_string(size) +
                   " bytes long, shorter than the 8-byte fixed header";
        case ContainerFault::LengthMismatch:
            return "the length field (" + std::to_string(view.TotalLength) +
                   ") differs from the file size (" + std::to_string(size) + ")";
        case ContainerFault::ChecksumMismatch:
            return "the stored checksum (" + Hex16(view.StoredChecksum) +
                   ") differs from the computed one (" + Hex16(view.ComputedChecksum) +
                   ") over the first " + std::to_string(view.ChecksumCovers) + " bytes";
        case ContainerFault::HeaderPastEnd:
            return HeaderPastEndReason(view, size);
        case ContainerFault::BadLabel:
            return "the version text \"" + view.VersionText +
                   "\" is not a label of the form FAMILY-MAJOR.MINOR";
    }
    // Faults that the switch does not name get the container code's general description, without
    // numbers.
    return std::string(DescribeFault(result.Fault));
}

}  // namespace

ImageReport ReportImage(std::span<uint8_t> bytes) {
    // first() must not be asked for more bytes than the span has, hence the minimum. The uncut
    // size goes along because the length field is compared with the whole file.
    return ReportImageHead(
        bytes.first(static_cast<size_t>(std::min<uint64_t>(bytes.size(), kMaxHeaderLength))),
        bytes.size());
}

ImageReport ReportImageHead(std::span<uint8_t> head, uint64_t size) {
    const ContainerResult result = ReadContainerHead(head, size);
    const ContainerView& view = result.View;
    const ContainerFault fault = result.Fault;

    ImageReport report;
    report.Valid = fault == ContainerFault::None;
    report.Reason = Reason(result, size);
    // From here on, each early return leaves the later fields empty, which lets a reader tell an
    // unchecked field from a zero.
    if (fault == ContainerFault::TooShort) {
        return report;
    }
    report.TotalLength = view.TotalLength;
    report.HasDate = view.HasDate;
    if (fault == ContainerFault::LengthMismatch) {
        return report;
    }
    // Set before the next return, so a checksum mismatch still shows the stored value.
    report.Checksum = view.StoredChecksum;
    report.ChecksumCovers = view.ChecksumCovers;
    if (fault == ContainerFault::ChecksumMismatch || fault == ContainerFault::HeaderPastEnd) {
        return report;
    }
    // A BadLabel fault gets this far too, so the refused text is still reported as the label.
    report.Label = view.VersionText;
    report.Date = view.DateText;
    report.HeaderLength = view.HeaderLength;
    // Cannot wrap below zero, as a wrong total length and a header past the end have both returned
    // above.
    report.PayloadSize = view.TotalLength - view.HeaderLength;
    TFirmwareVersion version;
    if (ParseVersion(version, view.VersionText)) {
        report.Version = FormatVersion(version);
        report.Family = version.Family;
        report.Number = version.Number;
        report.Suffix = version.Suffix;
    }
    return report;
}

ImageReport ReportOversized(uint64_t size) {
    ImageReport report;
    report.Reason = "the file is " + std::to_string(size) +
                    " bytes long, more than the longest possible container (" +
                    std::to_string(kMaxContainerLength) + " bytes)";
    return report;
}

}  // namespace korvalin::image_tool
