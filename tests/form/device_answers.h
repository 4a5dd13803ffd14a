// What a boot loader sends back, and a scripted bridge device that answers the identification and
// service requests, for the one-device window's device tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "link/packet.h"
#include "tests/link/fake_bridge.h"
#include "tests/support/boot_loader_reply.h"

namespace korvalin::test {

inline const Bytes kPartIdReply = Reply(stOk, {0x37, 0x3F, 0x01, 0x26});
inline const Bytes kStartCommand = TextBytes("START_BOOT_LOADER");

// What the scripted device answers to each request; nullopt: silence.
struct DeviceAnswers {
    std::optional<Bytes> Firmware = LabelReply("TAVI-2.18");
    std::optional<Bytes> Loader = LabelReply("BOOT-1.15lx");
    std::optional<Bytes> PartId = kPartIdReply;
    std::optional<Bytes> Start;    // to the text command
    std::optional<Bytes> Service;  // to the service request
};

// Makes bridge answer as a device with these answers.
inline void AnswerAs(FakeBridge& bridge, DeviceAnswers answers) {
    bridge.Responder = [answers](const Bytes& request) -> std::optional<Bytes> {
        if (request == kStartCommand) {
            return answers.Start;
        }
        if (request == BuildServiceTestRequest()) {
            return answers.Service;
        }
        if (request == BuildRequest(cmdGetFirmwareVersion, kQuerySector, 0)) {
            return answers.Firmware;
        }
        if (request == BuildRequest(cmdGetLoaderVersion, kQuerySector, 0)) {
            return answers.Loader;
        }
        if (request == BuildRequest(cmdGetPartId, kQuerySector, 0)) {
            return answers.PartId;
        }
        return std::nullopt;
    };
}

}  // namespace korvalin::test
