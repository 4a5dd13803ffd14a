// Boot-loader packets: header encoding, request building and the reply acceptance rules.
#include "link/packet.h"

#include <algorithm>
#include <limits>

#include "image/checksum.h"
#include "image/little_endian.h"

namespace korvalin {
namespace {

// Wire offsets of the header fields.
constexpr size_t kSizeAt = 0;
constexpr size_t kHeaderSizeAt = 2;
constexpr size_t kCodeAt = 4;
constexpr size_t kSectorAt = 6;
constexpr size_t kAddressAt = 8;
constexpr size_t kChecksumAt = 12;
static_assert(kChecksumAt + sizeof(uint16_t) == kPacketHeaderSize,
              "the header's fields must fill exactly 14 bytes");

}  // namespace

// Each field goes to its own offset, so padding in the struct never reaches the wire: the uint32_t
// member normally rounds the struct up to 16 bytes, two more than are sent. The caller provides 14
// writable bytes.
void EncodeHeader(const PacketHeader& header, uint8_t* out14) {
    WriteU16Le(out14 + kSizeAt, header.Size);
    WriteU16Le(out14 + kHeaderSizeAt, header.HeaderSize);
    WriteU16Le(out14 + kCodeAt, header.Code);
    WriteU16Le(out14 + kSectorAt, header.Sector);
    WriteU32Le(out14 + kAddressAt, header.Address);
    WriteU16Le(out14 + kChecksumAt, header.Checksum);
}

// Reads 14 bytes without a length check, so callers test the length first, as IsWholeReply does.
PacketHeader DecodeHeader(const uint8_t* in14) {
    PacketHeader header;
    header.Size = ReadU16Le(in14 + kSizeAt);
    header.HeaderSize = ReadU16Le(in14 + kHeaderSizeAt);
    header.Code = ReadU16Le(in14 + kCodeAt);
    header.Sector = ReadU16Le(in14 + kSectorAt);
    header.Address = ReadU32Le(in14 + kAddressAt);
    header.Checksum = ReadU16Le(in14 + kChecksumAt);
    return header;
}

std::vector<uint8_t> BuildRequest(uint16_t code, uint16_t sector, uint32_t address,
                                  std::span<const uint8_t> payload) {
    // The largest payload is 65535 - 14 = 65521 bytes. The test has to come before the cast below:
    // 65522 bytes would make a total of 65536, which wraps to 0 in 16 bits.
    if (payload.size() > std::numeric_limits<uint16_t>::max() - kPacketHeaderSize) {
        return {};
    }
    const auto size = static_cast<uint16_t>(kPacketHeaderSize + payload.size());
    std::vector<uint8_t> packet(size, 0);
    EncodeHeader({size, kPacketHeaderSize, code, sector, address, 0}, packet.data());
    std::copy(payload.begin(), payload.end(), packet.begin() + kPacketHeaderSize);
    // Sealing comes last because the sum covers the header and the payload.
    SealPacket(packet);
    return packet;
}

void SealPacket(std::span<uint8_t> packet) {
    if (packet.size() < kPacketHeaderSize || packet.size() > std::numeric_limits<uint16_t>::max()) {
        return;
    }
    // Clearing the field first keeps an old checksum out of the sum, so a packet that was already
    // sealed can be sealed again after a change.
    WriteU16Le(packet.data() + kChecksumAt, 0);
    WriteU16Le(packet.data() + kChecksumAt,
               PacketChecksum(packet.data(), static_cast<uint16_t>(packet.size())));
}

bool IsSealed(std::span<const uint8_t> packet) {
    if (packet.size() < kPacketHeaderSize || packet.size() > std::numeric_limits<uint16_t>::max()) {
        return false;
    }
    // The sum needs the field at zero and the caller's bytes are read-only, so a copy is changed
    // instead.
    std::vector<uint8_t> copy(packet.begin(), packet.end());
    const uint16_t stated = ReadU16Le(copy.data() + kChecksumAt);
    WriteU16Le(copy.data() + kChecksumAt, 0);
    return PacketChecksum(copy.data(), static_cast<uint16_t>(copy.size())) == stated;
}

std::vector<uint8_t> BuildServiceTestRequest() {
    std::array<uint8_t, kServiceTestPayloadSize> payload{};
    payload[0] = kServiceTestMarker;
    return BuildRequest(cmdServiceTest, kQuerySector, 0, payload);
}

bool ReplyFitsRequest(const PacketHeader& reply, const PacketHeader& request, bool judgeStatus) {
    const CommandInfo* command = FindCommand(request.Code);
    if (command == nullptr) {
        return true;
    }
    const ReplyRule& rule = command->Reply;
    // For cmdGetPartId only Size 14 + 4 = 18 passes, so a 20-byte version reply is turned down.
    // Even with judgeStatus set, a rule without StatusMustBeOk lets other statuses through: an
    // erase reply of stProtected still fits, and the caller decides.
    return reply.HeaderSize == kPacketHeaderSize && reply.Size >= rule.MinSize &&
           reply.Size <= rule.MaxSize && (!rule.EchoesSector || reply.Sector == request.Sector) &&
           (!rule.EchoesAddress || reply.Address == request.Address) &&
           (!judgeStatus || !rule.StatusMustBeOk || reply.Code == stOk);
}

bool IsWholeReply(std::span<const uint8_t> reply) {
    // The length test must stay on the left: it stops DecodeHeader from reading past a short
    // reply. Surplus bytes fail just as missing ones do.
    return reply.size() >= kPacketHeaderSize && DecodeHeader(reply.data()).Size == reply.size();
}

bool IsValidReply(const PacketHeader& request, std::span<const uint8_t> reply) {
    // The code is looked up here first because ReplyFitsRequest answers true for an unknown one.
    return FindCommand(request.Code) != nullptr && IsWholeReply(reply) &&
           ReplyFitsRequest(DecodeHeader(reply.data()), request, true);
}

bool IsValidReply(uint16_t code, std::span<const uint8_t> reply, uint16_t sector,
                  uint32_t address) {
    // Size and Checksum stay 0, because ReplyFitsRequest reads only Code, Sector and Address of
    // the request.
    PacketHeader request;
    request.HeaderSize = kPacketHeaderSize;
    request.Code = code;
    request.Sector = sector;
    request.Address = address;
    return IsValidReply(request, reply);
}

bool IsUnknownCommandReply(std::span<const uint8_t> reply) {
    if (!IsWholeReply(reply)) {
        return false;
    }
    const PacketHeader header = DecodeHeader(reply.data());
    return header.HeaderSize == kPacketHeaderSize && header.Code == stUnknownCommand &&
           header.Size <= kPartIdReply.MaxSize;
}

bool IsLeftOverReply(const PacketHeader& reply, const PacketHeader& request,
                     const PacketHeader* earlier) {
    // Status is left out of both comparisons, so a late failure reply is recognised too. An erase
    // reply for sector 3 is left over once sector 4 is being erased; for the same sector it would
    // fit both requests and not count.
    return earlier != nullptr && ReplyFitsRequest(reply, *earlier) &&
           !ReplyFitsRequest(reply, request);
}

std::string ReplyText(std::span<const uint8_t> reply) {
    if (reply.size() <= kPacketHeaderSize) {
        return {};
    }
    const auto payload = reply.subspan(kPacketHeaderSize);
    const auto end = std::find(payload.begin(), payload.end(), uint8_t{0});
    return std::string(payload.begin(), end);
}

uint32_t ReplyPartId(std::span<const uint8_t> reply) {
    // Starting from zeros lets a short payload decode: 2a 01 gives 0x0000012A. Payload bytes after
    // the fourth are ignored.
    std::array<uint8_t, 4> bytes{};
    if (reply.size() > kPacketHeaderSize) {
        const auto payload = reply.subspan(kPacketHeaderSize);
        std::copy_n(payload.begin(), std::min(payload.size(), bytes.size()), bytes.begin());
    }
    return ReadU32Le(bytes.data());
}

std::string_view CommandName(uint16_t code) {
    const CommandInfo* info = FindCommand(code);
    return info == nullptr ? std::string_view("unknown") : info->Name;
}

}  // namespace korvalin
