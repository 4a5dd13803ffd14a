// The identification queries and the boot-loader start command.
#include "link/identification.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "link/packet.h"

namespace korvalin {

namespace {

constexpr int kFirmwareVersionAttempts = 20;  // a device may still be starting up
constexpr int32_t kFirmwareVersionTimeoutMs = ReplyTimeoutMs(cmdGetFirmwareVersion);
constexpr int32_t kLoaderVersionTimeoutMs = ReplyTimeoutMs(cmdGetLoaderVersion);
constexpr int32_t kPartIdTimeoutMs = ReplyTimeoutMs(cmdGetPartId);
constexpr int32_t kStartCommandTimeoutMs = 1000;  // the firmware answers the text command slowly
constexpr uint32_t kRetryPauseMs = 500;           // after each failed attempt
constexpr uint32_t kReplyBufferBytes = 1024;      // every reply is read into this much

// Sent to running application firmware as plain text: no header, no checksum, no zero.
constexpr std::string_view kStartBootLoader = "START_BOOT_LOADER";
constexpr std::string_view kStarted = "STARTED";
constexpr std::string_view kStartError = "START ERROR";

constexpr const char* kMsgNoVersionReply = "Прибор не ответил на запрос версии прошивки.";
constexpr const char* kMsgSendingStart = "Отправляем команду запуска загрузчика.";
constexpr const char* kMsgNoAnswer = "Прибор не отвечает.";
constexpr const char* kMsgLoaderStarted = "Загрузчик запущен. Перегрузите прибор.";
constexpr const char* kMsgReconnect = "Отключите прибор и подключите заново.";
constexpr const char* kMsgStartFailed = "Ошибка запуска загрузчика";
constexpr const char* kMsgUnknownAnswer = "Неизвестный ответ прибора: ";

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

enum class StartOutcome { TryAgain, Answered };

// Tells application firmware to start the boot loader, and reports what it answered.
StartOutcome StartBootLoader(DeviceLink& link, IOperatorReport& report, Buffer& buffer) {
    report.AddLog(kMsgNoVersionReply);
    report.AddLog(kMsgSendingStart);
    const auto* command = reinterpret_cast<const uint8_t*>(kStartBootLoader.data());
    if (!link.SendPacket(command, static_cast<uint32_t>(kStartBootLoader.size()))) {
        return StartOutcome::TryAgain;
    }
    const int32_t count = link.ReceivePacket(buffer.data(), static_cast<uint32_t>(buffer.size()),
                                             kStartCommandTimeoutMs);
    if (count <= 0) {
        report.AddLog(kMsgNoAnswer);
        return StartOutcome::TryAgain;
    }
    const std::span<const uint8_t> answer = Received(buffer, count);
    if (BeginsWith(answer, kStarted)) {
        report.AddLog(kMsgLoaderStarted);
        report.ShowResult(kMsgReconnect, false);
        return StartOutcome::Answered;
    }
    if (BeginsWith(answer, kStartError)) {
        report.ShowError(kMsgStartFailed);
    }
    const auto end = std::find(answer.begin(), answer.end(), uint8_t{0});
    report.AddLog(kMsgUnknownAnswer + std::string(answer.begin(), end));
    return StartOutcome::Answered;
}

// Asks for the firmware version until a reply of a header's length or more comes, or the firmware
// answers the text command, or the attempts run out. The reply's length, or -1.
int32_t AskFirmwareVersion(DeviceLink& link, IOperatorReport& report, Buffer& buffer) {
    const std::vector<uint8_t> request = BuildRequest(cmdGetFirmwareVersion, kQuerySector, 0);
    for (int attempt = 0; attempt < kFirmwareVersionAttempts; ++attempt) {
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
        link.Clock().SleepMs(kRetryPauseMs);
    }
    return -1;
}

// The loader-version and part-number exchanges, after a valid firmware-version reply.
void AskLoader(DeviceLink& link, Buffer& buffer, TFirmwareVersion& loaderVersion) {
    int32_t count = Exchange(link, BuildRequest(cmdGetLoaderVersion, kQuerySector, 0), buffer,
                             kLoaderVersionTimeoutMs);
    if (count < kPacketHeaderSize || !IsValidIdentificationReply(Received(buffer, count))) {
        return;
    }
    ParseVersion(loaderVersion, ReplyText(Received(buffer, count)));

    count = Exchange(link, BuildRequest(cmdGetPartId, kQuerySector, 0), buffer, kPartIdTimeoutMs);
    if (count < kPacketHeaderSize) {
        return;
    }
    const std::span<const uint8_t> reply = Received(buffer, count);
    loaderVersion.PartId = IsValidIdentificationReply(reply) ? ReplyPartId(reply) : 0;
}

}  // namespace

void QueryDeviceInfo(DeviceLink& link, IOperatorReport& report, TFirmwareVersion& deviceVersion,
                     TFirmwareVersion& loaderVersion) {
    deviceVersion = {};
    loaderVersion = {};
    if (!link.OpenDevice()) {
        return;
    }
    Buffer buffer(kReplyBufferBytes);
    const int32_t count = AskFirmwareVersion(link, report, buffer);
    if (count >= kPacketHeaderSize && IsValidIdentificationReply(Received(buffer, count))) {
        ParseVersion(deviceVersion, ReplyText(Received(buffer, count)));
        AskLoader(link, buffer, loaderVersion);
    }
    link.CloseDevice();
}

}  // namespace korvalin
