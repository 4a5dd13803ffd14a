// A scripted boot loader behind the job's packet port: it keeps a flash, answers erase and write
// requests, and lets a test choose, per exchange, a fault instead of the good reply.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "flash/packet_port.h"
#include "flash/sector_map.h"
#include "link/packet.h"

namespace korvalin::test {

// One request as the device saw it.
struct SeenRequest {
    PacketHeader Header;
    bool ChecksumOk = false;
    std::vector<uint8_t> Payload;
};

// What the device does with one exchange.
struct Reaction {
    enum Kind {
        Good,         // carries out the request and replies with Status (128 unless set)
        SendFails,    // the send itself fails
        NoReply,      // nothing comes back
        Short,        // Value bytes of the good reply come back (13: one short)
        Status,       // replies with status Value, without carrying out the request
        EchoSector,   // good reply, but echoing sector Value
        EchoAddress,  // good reply, but echoing address Value
        BadSize,      // good reply, but stating size Value
    };
    Kind What = Good;
    uint32_t Value = 0;
};

class FakeBootLoader final : public IPacketPort {
  public:
    // Exchange numbers count sends from 0.
    using Rule = std::function<Reaction(const SeenRequest& request, int exchange)>;

    explicit FakeBootLoader(const SectorMap& map, uint8_t fill = 0x5A);

    bool SendPacket(const uint8_t* data, uint32_t length) override;
    int32_t ReceivePacket(uint8_t* buffer, uint32_t capacity, int32_t timeoutMs) override;

    Rule OnExchange;                   // none: every exchange is Good
    std::function<void()> OnEachSend;  // e.g. advance a virtual clock
    std::vector<SeenRequest> Requests;
    std::vector<uint8_t> Flash;  // 512 KB
    int32_t LastTimeoutMs = 0;

    int CountCode(uint16_t code) const;

  private:
    void CarryOut(const SeenRequest& request);

    const SectorMap& map_;
    std::vector<uint8_t> reply_;
    bool replyReady_ = false;
};

}  // namespace korvalin::test
