// The identification queries and the boot-loader start command.
#include "link/identification.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "link/packet.h"
#include "text/render.h"

namespace korvalin {

namespace {

constexpr int kFirmwareVersionAttempts = 20;  // a device may still be starting up
constexpr int32_t kFirmwareVersionTimeoutMs = ReplyTimeoutMs(cmdGetFirmwareVersion);
constexpr int32_t kLoaderVersionTimeoutMs = ReplyTimeoutMs(cmdGetLoaderVersion);
constexpr int32_t kPartIdTimeoutMs = ReplyTimeoutMs(cmdGetPartId);
constexpr int32_t kStartCommandTimeoutMs = 1000;  // the firmware answers the text command slowly
constexpr uint32_t kRetryPauseMs = 500;           // after each failed attempt
constexpr uint32_t kPauseSliceMs = 100;           // a stop request cuts a pause short by this
// A reply of the boot loader may be lost on the way. An absent part code makes the job choose the
// map by the loader's suffix, which is wrong for an LPC17xx device, so each loader question is
// asked this many times, each with its own time-out, before its reply counts as absent.
constexpr int kLoaderQueryAttempts = 3;
constexpr uint32_t kReplyBufferBytes = 1024;  // every reply is read into this much

// Sent to running application firmware as plain text: no header, no checksum, no zero.
constexpr std::string_view kStartBootLoader = "START_BOOT_LOADER";
constexpr std::string_view kStarted = "STARTED";
constexpr std::string_view kStartError = "START ERROR";

using Buffer = std::vector<uint8_t>;

// The bytes a receive returned; empty for -1.
std::span<const uint8_t> Received(const Buffer& buffer, int32_t count) {
    return {buffer.data(), count > 0 ? static_cast<size_t>(count) : 0};
}

bool BeginsWith(std::span<const uint8_t> bytes, std::string_view text) {
    return bytes.size() >= text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

// One request and its reply; the reply's length, or -1 when the send failed.
int32_t Exchange(DeviceLink& link, std::span<const uint8_t> request, Buffer& buffer,
                 int32_t timeoutMs) {
    if (!link.SendPacket(request.data(), static_cast<uint32_t>(request.size()))) {
        return -1;
    }
    return link.ReceivePacket(buffer.data(), static_cast<uint32_t>(buffer.size()), timeoutMs);
}

// A pause that a stop request cuts short.
void Pause(IClock& clock, uint32_t ms, const std::stop_token& stop) {
    for (uint32_t slept = 0; slept < ms && !stop.stop_requested(); slept += kPauseSliceMs) {
        clock.SleepMs(std::min(kPauseSliceMs, ms - slept));
    }
}

enum class StartOutcome { TryAgain, Answered };

// Tells application firmware to start the boot loader, and reports what it answered.
StartOutcome StartBootLoader(DeviceLink& link, IOperatorReport& report, Buffer& buffer) {
    report.AddLog(OperatorText(TextId::NoVersionReply));
    report.AddLog(OperatorText(TextId::SendingLoaderStart));
    const auto* command = reinterpret_cast<const uint8_t*>(kStartBootLoader.data());
    if (!link.SendPacket(command, static_cast<uint32_t>(kStartBootLoader.size()))) {
        return StartOutcome::TryAgain;
    }
    const int32_t count = link.ReceivePacket(buffer.data(), static_cast<uint32_t>(buffer.size()),
                                             kStartCommandTimeoutMs);
    if (count <= 0) {
        report.AddLog(OperatorText(TextId::NoAnswer));
        return StartOutcome::TryAgain;
    }
    const std::span<const uint8_t> answer = Received(buffer, count);
    if (BeginsWith(answer, kStarted)) {
        report.AddLog(OperatorText(TextId::LoaderStarted));
        report.ShowResult(OperatorText(TextId::Reconnect), false);
        return StartOutcome::Answered;
    }
    if (BeginsWith(answer, kStartError)) {
        report.ShowError(OperatorText(TextId::LoaderStartFailed));
    }
    const auto end = std::find(answer.begin(), answer.end(), uint8_t{0});
    report.AddLog(OperatorText(TextId::UnknownAnswer, {std::string(answer.begin(), end)}));
    return StartOutcome::Answered;
}

// Asks for the firmware version until a reply of a header's length or more comes, or the firmware
// answers the text command, or the attempts run out. The reply's length, or -1.
int32_t AskFirmwareVersion(DeviceLink& link, IOperatorReport& report, Buffer& buffer,
                           const std::stop_token& stop) {
    const std::vector<uint8_t> request = BuildRequest(cmdGetFirmwareVersion, kQuerySector, 0);
    for (int attempt = 0; attempt < kFirmwareVersionAttempts && !stop.stop_requested(); ++attempt) {
        if (link.SendPacket(request.data(), static_cast<uint32_t>(request.size()))) {
            const int32_t count = link.ReceivePacket(
                buffer.data(), static_cast<uint32_t>(buffer.size()), kFirmwareVersionTimeoutMs);
            if (count >= kPacketHeaderSize) {
                return count;
            }
            if (StartBootLoader(link, report, buffer) == StartOutcome::Answered) {
                return -1;
            }
        }
        Pause(link.Clock(), kRetryPauseMs, stop);
    }
    return -1;
}

// Asks one loader question until a valid reply comes, at most kLoaderQueryAttempts times. The
// valid reply's length, or -1.
int32_t AskLoaderQuestion(DeviceLink& link, uint16_t command, int32_t timeoutMs, Buffer& buffer,
                          const std::stop_token& stop) {
    const std::vector<uint8_t> request = BuildRequest(command, kQuerySector, 0);
    for (int attempt = 0; attempt < kLoaderQueryAttempts && !stop.stop_requested(); ++attempt) {
        const int32_t count = Exchange(link, request, buffer, timeoutMs);
        if (count >= kPacketHeaderSize && IsValidIdentificationReply(Received(buffer, count))) {
            return count;
        }
    }
    return -1;
}

// The loader-version and part-number exchanges, after a valid firmware-version reply.
void AskLoader(DeviceLink& link, Buffer& buffer, TFirmwareVersion& loaderVersion,
               const std::stop_token& stop) {
    int32_t count =
        AskLoaderQuestion(link, cmdGetLoaderVersion, kLoaderVersionTimeoutMs, buffer, stop);
    if (count < 0) {
        return;
    }
    ParseVersion(loaderVersion, ReplyText(Received(buffer, count)));

    count = AskLoaderQuestion(link, cmdGetPartId, kPartIdTimeoutMs, buffer, stop);
    loaderVersion.PartId = count < 0 ? 0 : ReplyPartId(Received(buffer, count));
}

}  // namespace

void QueryDeviceInfo(DeviceLink& link, IOperatorReport& report, TFirmwareVersion& deviceVersion,
                     TFirmwareVersion& loaderVersion, std::stop_token stop) {
    deviceVersion = {};
    loaderVersion = {};
    if (!link.OpenDevice()) {
        return;
    }
    Buffer buffer(kReplyBufferBytes);
    const int32_t count = AskFirmwareVersion(link, report, buffer, stop);
    if (count >= kPacketHeaderSize && IsValidIdentificationReply(Received(buffer, count))) {
        ParseVersion(deviceVersion, ReplyText(Received(buffer, count)));
        AskLoader(link, buffer, loaderVersion, stop);
    }
    link.CloseDevice();
}

}  // namespace korvalin
