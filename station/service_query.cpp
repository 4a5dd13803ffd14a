// The service exchange.
#include "station/service_query.h"

#include <span>
#include <vector>

#include "link/packet.h"

namespace korvalin {

namespace {

// One open, send, receive and close exchange is turned into a caption here.
constexpr int32_t kServiceReplyTimeoutMs = ReplyTimeoutMs(cmdServiceTest);
constexpr uint32_t kReplyBufferBytes = 1024;

}  // namespace

std::optional<std::string> ServiceTest(DeviceLink& link) {
    if (!link.OpenDevice()) {
        return std::nullopt;
    }
    // A failed send, a count of zero or less and an invalid reply all leave this value standing.
    std::string caption = kServiceCaptionFail;
    const std::vector<uint8_t> request = BuildServiceTestRequest();
    if (link.SendPacket(request.data(), static_cast<uint32_t>(request.size()))) {
        std::vector<uint8_t> buffer(kReplyBufferBytes);
        const int32_t count = link.ReceivePacket(
            buffer.data(), static_cast<uint32_t>(buffer.size()), kServiceReplyTimeoutMs);
        // count is tested before the cast: -1 as size_t would give a span far beyond the 1024-byte
        // buffer.
        if (count > 0 &&
            IsValidReply(cmdServiceTest, std::span(buffer.data(), static_cast<size_t>(count)))) {
            caption = kServiceCaptionOk;
        }
    }
    link.CloseDevice();
    return caption;
}

}  // namespace korvalin
