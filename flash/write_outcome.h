// The operator's texts around a flashing job: its outcome, and the refusals before it starts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "flash/sector_map.h"
#include "image/version.h"

namespace korvalin {

// How a job ended, for every front end: only Written means the flash holds the whole image.
enum class WriteResult { Written, ProtectedSectors, Locked, Failed };

// What the completion handler tells the operator, and what a front end reads off it.
struct WriteOutcome {
    WriteResult Result = WriteResult::Failed;
    bool IsError = true;
    std::string Text;
    std::vector<uint16_t> ProtectedSectors;  // passed over; named in Text
};

// A walk that ended but passed over protected sectors is not a success: its outcome names them.
// Otherwise success wins; then status 138 is the locked device; else the failure, with its status
// unless that is 128 (no refusing reply was seen).
WriteOutcome DescribeWriteOutcome(bool success, int32_t lastStatus,
                                  std::span<const uint16_t> protectedSectors);
// "Образ записан не полностью: защищённые сектора 11, 12 не записаны", in the operator's language.
std::string ProtectedSectorsText(std::span<const uint16_t> protectedSectors);

// Bytes the chosen map can take from its first writable address to its end.
uint32_t WritableBytes(const MapChoice& choice);
// True when size bytes fit both the job's buffer and the map's writable range.
bool ImageFitsMap(uint32_t size, const MapChoice& choice);
// The write command's size check, made before a job exists: the map that the job would choose
// from loaderVersion. Empty text when the image fits, else the operator's message.
std::string CheckImageSize(uint32_t size, const TFirmwareVersion& loaderVersion);

}  // namespace korvalin
