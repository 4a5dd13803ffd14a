// The operator's texts around a flashing job: its outcome, and the refusals before it starts.
#include "flash/write_outcome.h"

#include "flash/job_text.h"
#include "link/packet.h"

namespace korvalin {

WriteOutcome DescribeWriteOutcome(bool success, int32_t lastStatus) {
    if (success) {
        return {false, kMsgWriteSucceeded};
    }
    if (lastStatus == stLocked) {
        return {true, kMsgDeviceLocked};
    }
    if (lastStatus != stOk) {
        return {true, FormatText("Ошибка %d при прошивке", lastStatus)};
    }
    return {true, kMsgWriteFailed};
}

uint32_t WritableBytes(const MapChoice& choice) {
    return EndWritableAddress(choice) - FirstWritableAddress(choice);
}

bool ImageFitsMap(uint32_t size, const MapChoice& choice) {
    return size <= kFlashSize && size <= WritableBytes(choice);
}

std::string CheckImageSize(uint32_t size, const TFirmwareVersion& loaderVersion) {
    if (size > kFlashSize || !ImageFitsMap(size, ChooseSectorMap(loaderVersion))) {
        return kMsgImageTooLarge;
    }
    return {};
}

}  // namespace korvalin
