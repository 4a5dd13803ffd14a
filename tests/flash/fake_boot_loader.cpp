// A scripted boot loader behind the job's packet port.
#include "fake_boot_loader.h"

#include <algorithm>
#include <cstring>

#include "tests/support/boot_loader_reply.h"

namespace korvalin::test {

// The flash covers 0x80000 bytes whatever the map, and starts with a fill that by default differs
// from the erased value 0xFF, so an erase is visible. The map is kept by reference and must
// outlive this object.
FakeBootLoader::FakeBootLoader(const SectorMap& map, uint8_t fill)
    : Flash(0x80000, fill), map_(map) {}

// Counts requests as sent, including those whose send was made to fail or that got no reply.
int FakeBootLoader::CountCode(uint16_t code) const {
    return static_cast<int>(
        std::count_if(Requests.begin(), Requests.end(),
                      [code](const SeenRequest& r) { return r.Header.Code == code; }));
}

bool FakeBootLoader::SendPacket(const uint8_t* data, uint32_t length) {
    // Drops a reply nobody fetched, so a failed or unanswered send cannot be followed by an old
    // answer.
    replyReady_ = false;
    SeenRequest request;
    request.Header = DecodeHeader(data);
    request.ChecksumOk = IsSealed({data, length});
    // The packet must be at least kPacketHeaderSize bytes long; a bare header gives an empty
    // payload.
    request.Payload.assign(data + kPacketHeaderSize, data + length);
    // Taken before the request is stored, which makes the first exchange number 0.
    const int exchange = static_cast<int>(Requests.size());
    Requests.push_back(request);
    if (OnEachSend) {
        OnEachSend();
    }
    const Reaction reaction = OnExchange ? OnExchange(request, exchange) : Reaction{};
    if (reaction.What == Reaction::SendFails) {
        return false;
    }
    PacketHeader header{kPacketHeaderSize,     kPacketHeaderSize,      stOk,
                        request.Header.Sector, request.Header.Address, 0};
    switch (reaction.What) {
        case Reaction::Good:
            // Only this case changes the flash; the altered, shortened and missing replies leave
            // it as it was.
            CarryOut(request);
            break;
        case Reaction::Status:
            header.Code = static_cast<uint16_t>(reaction.Value);
            break;
        case Reaction::EchoSector:
            header.Sector = static_cast<uint16_t>(reaction.Value);
            break;
        case Reaction::EchoAddress:
            header.Address = reaction.Value;
            break;
        case Reaction::BadSize:
            header.Size = static_cast<uint16_t>(reaction.Value);
            break;
        default:
            break;
    }
    if (reaction.What == Reaction::NoReply) {
        return true;
    }
    reply_ = ReplyBytes(header);
    if (reaction.What == Reaction::Short) {
        reply_.resize(reaction.Value);
    }
    replyReady_ = true;
    return true;
}

int32_t FakeBootLoader::ReceivePacket(uint8_t* buffer, uint32_t capacity, int32_t timeoutMs) {
    LastTimeoutMs = timeoutMs;
    // Cleared even when nothing is delivered, so the caller cannot mistake bytes of an earlier
    // reply for a new one.
    std::memset(buffer, 0, capacity);
    if (!replyReady_ || reply_.size() > capacity) {
        return -1;
    }
    // A reply is handed out once; a second receive without another send returns -1.
    replyReady_ = false;
    std::copy(reply_.begin(), reply_.end(), buffer);
    return static_cast<int32_t>(reply_.size());
}

// An erase goes by sector number, a write by address alone. Sector 16 of SectorMap30, for example,
// sets 0x10000 to 0x17FFF to 0xFF. The sector must exist in the map and the payload must fit in
// the flash.
void FakeBootLoader::CarryOut(const SeenRequest& request) {
    const PacketHeader& h = request.Header;
    if (h.Code == cmdEraseSector || h.Code == cmdEraseSectorEx) {
        const SectorEntry& entry = map_.Sectors[h.Sector];
        std::fill_n(Flash.begin() + entry.Offset, entry.Length, uint8_t{0xFF});
    } else if (h.Code == cmdWriteBlock || h.Code == cmdWriteBlockEx) {
        std::copy(request.Payload.begin(), request.Payload.end(), Flash.begin() + h.Address);
    }
}

}  // namespace korvalin::test
