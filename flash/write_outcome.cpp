// The operator's texts around a flashing job: its outcome, and the refusals before it starts.
#include "flash/write_outcome.h"

#include "flash/job_text.h"
#include "link/packet.h"
#include "text/render.h"

namespace korvalin {

WriteOutcome DescribeWriteOutcome(bool success, int32_t lastStatus,
                                  std::span<const uint16_t> protectedSectors) {
    // Success is judged before lastStatus, because a job that passed over a protected sector can
    // succeed with 131 as its last status.
    if (success && !protectedSectors.empty()) {
        return {WriteResult::ProtectedSectors,
                true,
                ProtectedSectorsText(protectedSectors),
                {protectedSectors.begin(), protectedSectors.end()}};
    }
    if (success) {
        return {WriteResult::Written, false, OperatorText(TextId::WriteSucceeded), {}};
    }
    // A failed job also reports the sectors it passed over before it stopped.
    const std::vector<uint16_t> passedOver(protectedSectors.begin(), protectedSectors.end());
    if (lastStatus == stLocked) {
        return {WriteResult::Locked, true, OperatorText(TextId::DeviceLocked), passedOver};
    }
    if (lastStatus != stOk) {
        return {WriteResult::Failed, true,
                OperatorText(TextId::WriteFailedStatus, {std::to_string(lastStatus)}), passedOver};
    }
    // Reached when the job failed with stOk as its last status, for example when the first erase
    // got no reply in any attempt or an exception ended the walk early.
    return {WriteResult::Failed, true, OperatorText(TextId::WriteFailed), passedOver};
}

std::string ProtectedSectorsText(std::span<const uint16_t> protectedSectors) {
    std::string list;
    for (const uint16_t sector : protectedSectors) {
        // The separator depends on the list so far, so sectors 3 and 7 give "3, 7".
        list += (list.empty() ? "" : ", ") + std::to_string(sector);
    }
    return OperatorText(TextId::ProtectedSectorsNotWritten, {list});
}

uint32_t WritableBytes(const MapChoice& choice) {
    // The end address is exclusive, so the difference is the byte count: 0x2000 to 0x7D000 gives
    // 503808. Without a map both are 0, and so is the result.
    return EndWritableAddress(choice) - FirstWritableAddress(choice);
}

bool ImageFitsMap(uint32_t size, const MapChoice& choice) {
    // The image must fit both the job's buffer and the writable sectors; without a map, just size
    // 0 fits.
    return size <= kFlashSize && size <= WritableBytes(choice);
}

std::string CheckImageSize(uint32_t size, const TFirmwareVersion& loaderVersion) {
    // The map is chosen from the loader version as in SetFirmware, so this check and the one at
    // the start of the walk agree. An empty result means the image fits.
    if (size > kFlashSize || !ImageFitsMap(size, ChooseSectorMap(loaderVersion))) {
        return OperatorText(TextId::ImageTooLarge);
    }
    return {};
}

}  // namespace korvalin
