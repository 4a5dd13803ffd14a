// Helpers for the simulated device tests: request builders and one exchange as the transport does
// it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/checksum.h"
#include "link/bridge.h"
#include "link/clock.h"
#include "link/packet.h"
#include "sim/sim_device.h"

namespace korvalin::simtest {

inline constexpr uint16_t kIdSector = 10;  // sector field of identification and service requests

// A device without latency or faults, answering at once.
inline SimDeviceConfig QuietDevice(std::string serial = "00123") {
    SimDeviceConfig config;
    config.Serial = std::move(serial);
    config.Latency = SimLatency::None;
    return config;
}

inline std::vector<uint8_t> Block(uint8_t seed) {
    std::vector<uint8_t> block(kWriteBlockSize);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<uint8_t>(seed + i);
    }
    return block;
}

inline std::vector<uint8_t> EraseRequest(uint16_t sector) {
    return BuildRequest(cmdEraseSectorEx, sector, 0);
}

inline std::vector<uint8_t> WriteRequest(uint16_t sector, uint32_t address, uint8_t seed) {
    return BuildRequest(cmdWriteBlockEx, sector, address, Block(seed));
}

// Recomputes the checksum of a request whose header was changed by hand.
inline std::vector<uint8_t> Reseal(std::vector<uint8_t> packet) {
    SealPacket(packet);
    return packet;
}

inline uint16_t ReplyCode(std::span<const uint8_t> reply) {
    return reply.size() >= kPacketHeaderSize ? DecodeHeader(reply.data()).Code : 0;
}

// Sends like the transport does (purge, 64-byte writes), waits up to timeoutMs for the first bytes
// and reads what is queued then.
inline std::vector<uint8_t> Exchange(IBridge& bridge, BridgeHandle handle,
                                     std::span<const uint8_t> request, uint32_t timeoutMs = 1000) {
    constexpr size_t kChunk = 64;
    bridge.Purge(handle, true, true);
    for (size_t at = 0; at < request.size(); at += kChunk) {
        const auto length = static_cast<uint32_t>(std::min(kChunk, request.size() - at));
        uint32_t written = 0;
        if (bridge.Write(handle, request.data() + at, length, &written) != BridgeStatus::Ok) {
            return {};
        }
    }
    bridge.WaitForData(handle, timeoutMs);
    uint32_t queued = 0;
    if (bridge.QueueStatus(handle, &queued) != BridgeStatus::Ok || queued == 0) {
        return {};
    }
    std::vector<uint8_t> reply(queued);
    uint32_t read = 0;
    bridge.Read(handle, reply.data(), queued, &read);
    reply.resize(read);
    return reply;
}

// As Exchange, but reads on until the reply reaches the Size its header states (or timeoutMs).
inline std::vector<uint8_t> ExchangeWhole(IBridge& bridge, BridgeHandle handle,
                                          std::span<const uint8_t> request,
                                          uint32_t timeoutMs = 1000) {
    auto reply = Exchange(bridge, handle, request, timeoutMs);
    for (uint32_t waited = 0;
         waited < timeoutMs &&
         (reply.size() < kPacketHeaderSize || reply.size() < DecodeHeader(reply.data()).Size);
         ++waited) {
        bridge.WaitForData(handle, 1);
        uint32_t queued = 0;
        bridge.QueueStatus(handle, &queued);
        std::vector<uint8_t> more(queued);
        uint32_t read = 0;
        bridge.Read(handle, more.data(), queued, &read);
        reply.insert(reply.end(), more.begin(), more.begin() + read);
    }
    return reply;
}

}  // namespace korvalin::simtest
