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

// HeaderSize 14 and status stOk: common to the identification and service rules.
bool IsOkReplyHeader(std::span<const uint8_t> reply, PacketHeader* header) {
    if (reply.size() < kPacketHeaderSize) {
        return false;
    }
    *header = DecodeHeader(reply.data());
    return header->HeaderSize == kPacketHeaderSize && header->Code == stOk;
}

}  // namespace

void EncodeHeader(const PacketHeader& header, uint8_t* out14) {
    WriteU16Le(out14 + kSizeAt, header.Size);
    WriteU16Le(out14 + kHeaderSizeAt, header.HeaderSize);
    WriteU16Le(out14 + kCodeAt, header.Code);
    WriteU16Le(out14 + kSectorAt, header.Sector);
    WriteU32Le(out14 + kAddressAt, header.Address);
    WriteU16Le(out14 + kChecksumAt, header.Checksum);
}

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
    if (payload.size() > std::numeric_limits<uint16_t>::max() - kPacketHeaderSize) {
        return {};
    }
    const auto size = static_cast<uint16_t>(kPacketHeaderSize + payload.size());
    std::vector<uint8_t> packet(size, 0);
    PacketHeader header;
    header.Size = size;
    header.HeaderSize = kPacketHeaderSize;
    header.Code = code;
    header.Sector = sector;
    header.Address = address;
    header.Checksum = 0;  // the sum is taken while the field is zero
    EncodeHeader(header, packet.data());
    std::copy(payload.begin(), payload.end(), packet.begin() + kPacketHeaderSize);
    SealPacket(packet);
    return packet;
}

void SealPacket(std::span<uint8_t> packet) {
    if (packet.size() < kPacketHeaderSize || packet.size() > std::numeric_limits<uint16_t>::max()) {
        return;
    }
    WriteU16Le(packet.data() + kChecksumAt, 0);
    WriteU16Le(packet.data() + kChecksumAt,
               PacketChecksum(packet.data(), static_cast<uint16_t>(packet.size())));
}

bool IsSealed(std::span<const uint8_t> packet) {
    if (packet.size() < kPacketHeaderSize || packet.size() > std::numeric_limits<uint16_t>::max()) {
        return false;
    }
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

bool IsValidEraseReply(std::span<const uint8_t> reply, uint16_t sector) {
    if (reply.size() != kPacketHeaderSize) {
        return false;
    }
    const PacketHeader header = DecodeHeader(reply.data());
    return header.Size == kPacketHeaderSize && header.HeaderSize == kPacketHeaderSize &&
           header.Sector == sector;
}

bool IsValidWriteReply(std::span<const uint8_t> reply, uint16_t sector, uint32_t address) {
    return IsValidEraseReply(reply, sector) && DecodeHeader(reply.data()).Address == address;
}

bool IsValidIdentificationReply(std::span<const uint8_t> reply) {
    PacketHeader header;
    return IsOkReplyHeader(reply, &header) && header.Size > kPacketHeaderSize;
}

bool IsValidServiceReply(std::span<const uint8_t> reply) {
    PacketHeader header;
    return IsOkReplyHeader(reply, &header) && header.Size >= kPacketHeaderSize;
}

bool IsValidReply(uint16_t code, std::span<const uint8_t> reply, uint16_t sector,
                  uint32_t address) {
    const CommandInfo* info = FindCommand(code);
    if (info == nullptr) {
        return false;
    }
    switch (info->Rule) {
        case ReplyRule::Erase:
            return IsValidEraseReply(reply, sector);
        case ReplyRule::Write:
            return IsValidWriteReply(reply, sector, address);
        case ReplyRule::Identification:
            return IsValidIdentificationReply(reply);
        case ReplyRule::Service:
            return IsValidServiceReply(reply);
    }
    return false;
}

bool ReplyFitsRequest(const PacketHeader& reply, const PacketHeader& request) {
    const CommandInfo* command = FindCommand(request.Code);
    if (command == nullptr) {
        return true;
    }
    const bool header = reply.HeaderSize == kPacketHeaderSize;
    switch (command->Rule) {
        case ReplyRule::Erase:
            return header && reply.Size == kPacketHeaderSize && reply.Sector == request.Sector;
        case ReplyRule::Write:
            return header && reply.Size == kPacketHeaderSize && reply.Sector == request.Sector &&
                   reply.Address == request.Address;
        case ReplyRule::Identification:
            return header && reply.Size > kPacketHeaderSize;
        case ReplyRule::Service:
            return header && reply.Size >= kPacketHeaderSize;
    }
    return true;
}

bool IsLeftOverReply(const PacketHeader& reply, const PacketHeader& request,
                     const PacketHeader* earlier) {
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
