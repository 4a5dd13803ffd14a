// Boot-loader packets: the 14-byte header, command and status codes, request building, reply rules.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin {

// Command codes (the Code of a request).
inline constexpr uint16_t cmdEraseSector = 1;
inline constexpr uint16_t cmdWriteBlock = 2;
inline constexpr uint16_t cmdGetFirmwareVersion = 4;
inline constexpr uint16_t cmdGetLoaderVersion = 5;
inline constexpr uint16_t cmdEraseSectorEx = 6;
inline constexpr uint16_t cmdWriteBlockEx = 7;
inline constexpr uint16_t cmdGetPartId = 10;
inline constexpr uint16_t cmdServiceTest = 55;

// Status codes (the Code of a reply); any other status is a failure.
inline constexpr uint16_t stOk = 128;
inline constexpr uint16_t stProtected = 131;  // sector protected: erase and write count it as done
inline constexpr uint16_t stLocked = 138;     // device locked: the job ends
// The block's flash is not erased. A block that was written already answers so when it is sent
// again; the job recovers from that only after a reply it could not take (the block may have been
// written then).
inline constexpr uint16_t stNotErased = 133;
// The boot loader does not know the command. A boot loader older than the part-code command
// answers that question so: it has no part code to give.
inline constexpr uint16_t stUnknownCommand = 136;

// Every request and reply starts with this many header bytes; the payload follows.
inline constexpr uint16_t kPacketHeaderSize = 14;
// Identification and service requests name sector 10, not 0: the boot loader expects it.
inline constexpr uint16_t kQuerySector = 10;
// Image bytes carried by one write request.
inline constexpr uint16_t kWriteBlockSize = 512;
// The service request's payload: 16 bytes, the first 0x15, the rest zero.
inline constexpr uint16_t kServiceTestPayloadSize = 16;
inline constexpr uint8_t kServiceTestMarker = 0x15;

// The header of every request and reply. On the wire: 14 bytes, little-endian, no gaps; use
// EncodeHeader and DecodeHeader, never the struct's memory.
struct PacketHeader {
    uint16_t Size = 0;        // whole packet in bytes, header included
    uint16_t HeaderSize = 0;  // always 14
    uint16_t Code = 0;        // command in a request, status in a reply
    uint16_t Sector = 0;      // sector the command applies to; echoed by the reply
    uint32_t Address = 0;     // flash address of a written block, else 0; echoed by the reply
    uint16_t Checksum = 0;    // PacketChecksum of the request with this field 0; replies: unchecked
};

void EncodeHeader(const PacketHeader& header, uint8_t* out14);
PacketHeader DecodeHeader(const uint8_t* in14);

// What a reply must look like to answer a command. Every reply is also whole: exactly the Size its
// header states arrived, and HeaderSize is 14.
struct ReplyRule {
    uint16_t MinSize;     // smallest Size the reply may state
    uint16_t MaxSize;     // largest Size the reply may state
    bool StatusMustBeOk;  // else the status is the caller's to judge
    bool EchoesSector;    // the reply's Sector is the request's
    bool EchoesAddress;   // the reply's Address is the request's
};

// Erase and write replies are a bare header whose status the caller judges; the version replies
// carry a text; the part-code reply carries exactly the four bytes of the code, so a version reply
// left over ahead of it is told from it; the service reply may be a bare header.
inline constexpr uint16_t kLargestReply = 0xFFFF;
inline constexpr ReplyRule kEraseReply{kPacketHeaderSize, kPacketHeaderSize, false, true, false};
inline constexpr ReplyRule kBlockReply{kPacketHeaderSize, kPacketHeaderSize, false, true, true};
inline constexpr ReplyRule kVersionReply{kPacketHeaderSize + 1, kLargestReply, true, false, false};
inline constexpr ReplyRule kPartIdReply{kPacketHeaderSize + 4, kPacketHeaderSize + 4, true, false,
                                        false};
inline constexpr ReplyRule kServiceReply{kPacketHeaderSize, kLargestReply, true, false, false};

// One boot-loader command as data.
struct CommandInfo {
    uint16_t Code;
    std::string_view Name;
    uint16_t RequestSize;     // bytes on the wire, header included
    uint32_t ReplyTimeoutMs;  // longest wait for the first reply bytes
    ReplyRule Reply;
};

// ReplyTimeoutMs: erase and write wait for the flash operation inside the device (1000 ms); the
// queries wait briefly (100 or 200 ms) because a device running its application firmware stays
// silent, and the firmware-version wait is repeated before each boot-loader start attempt.
inline constexpr std::array<CommandInfo, 8> kCommands{{
    {cmdEraseSector, "cmdEraseSector", kPacketHeaderSize, 1000, kEraseReply},
    {cmdEraseSectorEx, "cmdEraseSectorEx", kPacketHeaderSize, 1000, kEraseReply},
    {cmdWriteBlock, "cmdWriteBlock", kPacketHeaderSize + kWriteBlockSize, 1000, kBlockReply},
    {cmdWriteBlockEx, "cmdWriteBlockEx", kPacketHeaderSize + kWriteBlockSize, 1000, kBlockReply},
    {cmdGetFirmwareVersion, "cmdGetFirmwareVersion", kPacketHeaderSize, 100, kVersionReply},
    {cmdGetLoaderVersion, "cmdGetLoaderVersion", kPacketHeaderSize, 200, kVersionReply},
    {cmdGetPartId, "cmdGetPartId", kPacketHeaderSize, 200, kPartIdReply},
    {cmdServiceTest, "cmdServiceTest", kPacketHeaderSize + kServiceTestPayloadSize, 100,
     kServiceReply},
}};

// The table row of a command code, or nullptr for an unknown code.
constexpr const CommandInfo* FindCommand(uint16_t code) {
    for (const CommandInfo& info : kCommands) {
        if (info.Code == code) {
            return &info;
        }
    }
    return nullptr;
}

// The reply time-out of a command in the table; every caller takes its wait from here.
constexpr int32_t ReplyTimeoutMs(uint16_t code) {
    for (const CommandInfo& info : kCommands) {
        if (info.Code == code) {
            return static_cast<int32_t>(info.ReplyTimeoutMs);
        }
    }
    return 0;
}

// A complete request: header with Size = 14 + payload length, HeaderSize 14, the given fields,
// the payload behind it, and the checksum of all Size bytes computed while the field was 0.
// Empty when the payload does not fit a 16-bit Size.
std::vector<uint8_t> BuildRequest(uint16_t code, uint16_t sector, uint32_t address,
                                  std::span<const uint8_t> payload = {});
// Stores in the Checksum field the sum of the packet's bytes taken with that field zero; a packet
// shorter than the header or longer than 65535 bytes is left as it is.
void SealPacket(std::span<uint8_t> packet);
// True when the packet's Checksum field holds the sum of its bytes taken with that field zero, as
// BuildRequest seals it; false for a packet shorter than the header.
bool IsSealed(std::span<const uint8_t> packet);
// The 30-byte service request.
std::vector<uint8_t> BuildServiceTestRequest();

// Whether a reply header could answer this request by the request command's ReplyRule: HeaderSize
// 14, Size in the rule's range, the echoes the rule compares, and with judgeStatus the status the
// rule asks for. True for a request of unknown code: nothing can be told then. The reply's Checksum
// is never verified. The one place the reply rules are read.
bool ReplyFitsRequest(const PacketHeader& reply, const PacketHeader& request,
                      bool judgeStatus = false);
// True when the bytes are one whole reply: a header, and exactly the Size it states.
bool IsWholeReply(std::span<const uint8_t> reply);
// The reply is taken as the answer to request: it is whole and fits the request, status included.
// False for an unknown code.
bool IsValidReply(const PacketHeader& request, std::span<const uint8_t> reply);
// The same for a request of code, sector and address.
bool IsValidReply(uint16_t code, std::span<const uint8_t> reply, uint16_t sector = 0,
                  uint32_t address = 0);
// The boot loader's whole answer that it does not know a query's command: HeaderSize 14, status
// stUnknownCommand, and no more than the part-code reply's bytes (a bare header, or the header
// with the four bytes the query's reply would have carried).
bool IsUnknownCommandReply(std::span<const uint8_t> reply);
// Bytes left over from the exchange before this one: they fit the earlier request and not this
// one. Nothing counts as left over when there was no earlier request or it was the same request.
bool IsLeftOverReply(const PacketHeader& reply, const PacketHeader& request,
                     const PacketHeader* earlier);

// The payload text: from offset 14 up to the first zero byte or the end of the reply.
std::string ReplyText(std::span<const uint8_t> reply);
// The u32 little-endian at offset 14; bytes missing from a short reply count as zero, as they
// would in the zero-filled receive buffer.
uint32_t ReplyPartId(std::span<const uint8_t> reply);

// The command's name for logs and traces; "unknown" for a code not in the table.
std::string_view CommandName(uint16_t code);

}  // namespace korvalin
