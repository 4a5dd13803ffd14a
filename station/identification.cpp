// The identification queries and the boot-loader start command.
#include "station/identification.h"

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
// A reply of the boot loader may be lost on the way, so each loader question is asked this many
// times, each with its own time-out, before its reply counts as absent (and the device as not
// identified: a guessed part code chooses the wrong sector map).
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

void Say(const IdentificationNotes& notes, NoteKind kind, TextId id,
         std::vector<std::string> args = {}) {
    notes({kind, id, std::move(args)});
}

enum class StartOutcome { TryAgain, Answered, DeviceGone };

// Tells application firmware to start the boot loader, and reports what it answered.
StartOutcome StartBootLoader(DeviceLink& link, const IdentificationNotes& notes, Buffer& buffer) {
    Say(notes, NoteKind::Log, TextId::NoVersionReply);
    Say(notes, NoteKind::Log, TextId::SendingLoaderStart);
    const auto* command = reinterpret_cast<const uint8_t*>(kStartBootLoader.data());
    if (!link.SendPacket(command, static_cast<uint32_t>(kStartBootLoader.size()))) {
        return link.DeviceGone() ? StartOutcome::DeviceGone : StartOutcome::TryAgain;
    }
    const int32_t count = link.ReceivePacket(buffer.data(), static_cast<uint32_t>(buffer.size()),
                                             kStartCommandTimeoutMs);
    if (count <= 0) {
        if (link.DeviceGone()) {
            return StartOutcome::DeviceGone;
        }
        Say(notes, NoteKind::Log, TextId::NoAnswer);
        return StartOutcome::TryAgain;
    }
    const std::span<const uint8_t> answer = Received(buffer, count);
    if (BeginsWith(answer, kStarted)) {
        Say(notes, NoteKind::Log, TextId::LoaderStarted);
        Say(notes, NoteKind::Result, TextId::Reconnect);
        return StartOutcome::Answered;
    }
    if (BeginsWith(answer, kStartError)) {
        Say(notes, NoteKind::Error, TextId::LoaderStartFailed);
    }
    const auto end = std::find(answer.begin(), answer.end(), uint8_t{0});
    Say(notes, NoteKind::Log, TextId::UnknownAnswer, {std::string(answer.begin(), end)});
    return StartOutcome::Answered;
}

// What the firmware-version question came to: the whole reply's length, or -1; and whether the
// device went meanwhile.
struct FirmwareAnswer {
    int32_t Count = -1;
    bool DeviceGone = false;
};

// Asks for the firmware version until a whole reply comes (a reply cut short, split past the
// receive or longer than it states counts as none), or the firmware answers the text command, or
// the attempts run out, or the device goes: a device gone is not asked again.
FirmwareAnswer AskFirmwareVersion(DeviceLink& link, const IdentificationNotes& notes,
                                  Buffer& buffer, const std::stop_token& stop) {
    const std::vector<uint8_t> request = BuildRequest(cmdGetFirmwareVersion, kQuerySector, 0);
    for (int attempt = 0; attempt < kFirmwareVersionAttempts && !stop.stop_requested(); ++attempt) {
        if (link.SendPacket(request.data(), static_cast<uint32_t>(request.size()))) {
            const int32_t count = link.ReceivePacket(
                buffer.data(), static_cast<uint32_t>(buffer.size()), kFirmwareVersionTimeoutMs);
            if (IsWholeReply(Received(buffer, count))) {
                return {count, false};
            }
            if (link.DeviceGone()) {
                return {-1, true};
            }
            switch (StartBootLoader(link, notes, buffer)) {
                case StartOutcome::Answered:
                    return {};
                case StartOutcome::DeviceGone:
                    return {-1, true};
                case StartOutcome::TryAgain:
                    break;
            }
        } else if (link.DeviceGone()) {
            return {-1, true};
        }
        Pause(link.Clock(), kRetryPauseMs, stop);
    }
    return {};
}

// How the attempts at one loader question ended.
enum class LoaderReply {
    Answered,        // a valid reply came
    UnknownCommand,  // the boot loader answered that it does not know the question
    Garbled,         // no valid reply, but bytes came: some reply was spoilt on the way
    Silent,          // nothing came in any attempt
    DeviceGone,      // the device went
};

struct LoaderAnswer {
    LoaderReply Reply = LoaderReply::Silent;
    int32_t Count = -1;  // the valid reply's length, or -1
};

// Asks one loader question until a valid reply comes, at most kLoaderQueryAttempts times. Only the
// part-code question may be answered with the boot loader's not knowing it.
LoaderAnswer AskLoaderQuestion(DeviceLink& link, uint16_t command, int32_t timeoutMs,
                               Buffer& buffer, const std::stop_token& stop) {
    const std::vector<uint8_t> request = BuildRequest(command, kQuerySector, 0);
    bool garbled = false;
    for (int attempt = 0; attempt < kLoaderQueryAttempts && !stop.stop_requested(); ++attempt) {
        const int32_t count = Exchange(link, request, buffer, timeoutMs);
        const std::span<const uint8_t> reply = Received(buffer, count);
        if (IsValidReply(command, reply)) {
            return {LoaderReply::Answered, count};
        }
        if (command == cmdGetPartId && IsUnknownCommandReply(reply)) {
            return {LoaderReply::UnknownCommand, count};
        }
        if (link.DeviceGone()) {
            return {LoaderReply::DeviceGone, -1};
        }
        garbled = garbled || count > 0;
    }
    return {garbled ? LoaderReply::Garbled : LoaderReply::Silent, -1};
}

// The loader-version and part-code exchanges, after a valid firmware-version reply; fills the
// loader's record with what was answered. Answered only when both questions were: the map is
// chosen by the answers alone. A boot loader that does not know the part-code question has no
// code to give (the code stays 0 and its suffix chooses the map); any other missing answer leaves
// the device unidentified.
LoaderReply AskLoader(DeviceLink& link, Buffer& buffer, TFirmwareVersion& loaderVersion,
                      const std::stop_token& stop) {
    LoaderAnswer answer =
        AskLoaderQuestion(link, cmdGetLoaderVersion, kLoaderVersionTimeoutMs, buffer, stop);
    if (answer.Reply != LoaderReply::Answered) {
        return answer.Reply;
    }
    ParseVersion(loaderVersion, ReplyText(Received(buffer, answer.Count)));

    answer = AskLoaderQuestion(link, cmdGetPartId, kPartIdTimeoutMs, buffer, stop);
    switch (answer.Reply) {
        case LoaderReply::Answered:
            loaderVersion.PartId = ReplyPartId(Received(buffer, answer.Count));
            return LoaderReply::Answered;
        case LoaderReply::UnknownCommand:
            loaderVersion.PartId = 0;
            return LoaderReply::Answered;
        default:
            return answer.Reply;
    }
}

// Says why a device whose firmware version came is not identified after all.
void SayLoaderFailure(LoaderReply reply, const IdentificationNotes& notes,
                      TFirmwareVersion& deviceVersion, TFirmwareVersion& loaderVersion) {
    switch (reply) {
        case LoaderReply::Answered:
        case LoaderReply::UnknownCommand:
            return;
        case LoaderReply::Garbled:
            // Nothing is known for sure: what the records would hold is a guess.
            deviceVersion = {};
            loaderVersion = {};
            Say(notes, NoteKind::Log, TextId::LoaderRepliesGarbled);
            Say(notes, NoteKind::Error, TextId::LoaderRepliesGarbled);
            return;
        case LoaderReply::Silent:
            // The records keep what was answered; without the rest no map can be chosen.
            Say(notes, NoteKind::Log, TextId::LoaderSilent);
            Say(notes, NoteKind::Error, TextId::LoaderSilent);
            return;
        case LoaderReply::DeviceGone:
            deviceVersion = {};
            loaderVersion = {};
            Say(notes, NoteKind::Log, TextId::DeviceGone);
            return;
    }
}

}  // namespace

void QueryDeviceInfo(DeviceLink& link, const IdentificationNotes& notes,
                     TFirmwareVersion& deviceVersion, TFirmwareVersion& loaderVersion,
                     std::stop_token stop) {
    deviceVersion = {};
    loaderVersion = {};
    if (!link.OpenDevice()) {
        return;
    }
    Buffer buffer(kReplyBufferBytes);
    const FirmwareAnswer firmware = AskFirmwareVersion(link, notes, buffer, stop);
    if (firmware.DeviceGone) {
        Say(notes, NoteKind::Log, TextId::DeviceGone);
    } else if (IsValidReply(cmdGetFirmwareVersion, Received(buffer, firmware.Count))) {
        ParseVersion(deviceVersion, ReplyText(Received(buffer, firmware.Count)));
        SayLoaderFailure(AskLoader(link, buffer, loaderVersion, stop), notes, deviceVersion,
                         loaderVersion);
    }
    link.CloseDevice();
}

void QueryDeviceInfo(DeviceLink& link, IOperatorReport& report, TFirmwareVersion& deviceVersion,
                     TFirmwareVersion& loaderVersion, std::stop_token stop) {
    const IdentificationNotes notes = [&report](const IdentificationNote& note) {
        const std::string text = RenderText(note.Id, note.Args, OperatorLanguage());
        switch (note.Kind) {
            case NoteKind::Log:
                report.AddLog(text);
                break;
            case NoteKind::Error:
                report.ShowError(text);
                break;
            case NoteKind::Result:
                report.ShowResult(text, false);
                break;
        }
    };
    QueryDeviceInfo(link, notes, deviceVersion, loaderVersion, std::move(stop));
}

}  // namespace korvalin
