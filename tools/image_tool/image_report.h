// What `info` says about a file: validity, the reason, and every field the checks got to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvalin::image_tool {

// Fields the checks did not reach are empty.
struct ImageReport {
    bool Valid = false;
    std::string Reason;                  // one sentence with the numbers involved; empty when valid
    std::optional<std::string> Label;    // the raw version text
    std::optional<std::string> Version;  // formatted; the fields below need an accepted label
    std::optional<std::string> Family;
    std::optional<uint16_t> Number;
    std::optional<std::string> Suffix;
    std::optional<bool> HasDate;
    std::optional<std::string> Date;  // empty text when there is no date block
    std::optional<uint32_t> TotalLength;
    std::optional<uint32_t> HeaderLength;
    std::optional<uint32_t> PayloadSize;
    std::optional<uint16_t> Checksum;        // as stored in the file
    std::optional<uint16_t> ChecksumCovers;  // bytes the checksum protects
};

// Checks the container in `bytes` (its checksum field is zeroed, as by any load) and reports.
ImageReport ReportImage(std::span<uint8_t> bytes);

// The same report from the first bytes of a file of `size` bytes, as ReadContainerHead takes them.
ImageReport ReportImageHead(std::span<uint8_t> head, uint64_t size);

// The report on a file too long to be a container, which is judged without reading it.
ImageReport ReportOversized(uint64_t size);

}  // namespace korvalin::image_tool
