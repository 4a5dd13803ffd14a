// The simulated device's boot loader and firmware, fed requests directly.
#include "sim/sim_device.h"

#include <gtest/gtest.h>

#include <string>

#include "sim_test_support.h"

namespace korvalin {
namespace {

using simtest::Block;
using simtest::EraseRequest;
using simtest::QuietDevice;
using simtest::ReplyCode;
using simtest::Reseal;
using simtest::WriteRequest;

constexpr uint16_t kFirstAppSector = 10;       // first writable sector of the LPC1768's map
constexpr uint32_t kFirstAppAddress = 0xA000;  // its flash address

// The one reply to a whole request, or an empty reply when the device stays silent.
SimReply Ask(SimDevice& device, const std::vector<uint8_t>& request) {
    auto replies = device.Receive(request);
    // An EXPECT rather than an ASSERT, because this function returns a value. A surplus reply is
    // recorded as a failure and the first one is still returned. A silent device yields empty
    // Bytes, so callers check size or validity before decoding a header.
    EXPECT_LE(replies.size(), 1u);
    return replies.empty() ? SimReply{} : replies.front();
}

// The flash address doubles as the index into the flash view, so address plus length must stay
// within the flash. The bytes are copied out so they can be compared with a vector.
std::vector<uint8_t> FlashAt(const SimDevice& device, uint32_t address, size_t length) {
    const auto flash = device.Flash().subspan(address, length);
    return {flash.begin(), flash.end()};
}

TEST(SimDevice, AnswersTheThreeIdentificationRequests) {
    struct Case {
        std::vector<uint8_t> Request;  // the bytes as the tool sends them
        uint16_t Code;
        std::string Text;
        uint32_t PartId;
    };
    // The literals pin the wire layout, low byte first: total size, header size, code, sector, a
    // four-byte address and the checksum. In the first row 0x0E + 0x0E + 0x04 + 0x0A = 0x2A.
    const Case cases[] = {
        {{0x0E, 0, 0x0E, 0, 0x04, 0, 0x0A, 0, 0, 0, 0, 0, 0x2A, 0},
         cmdGetFirmwareVersion,
         "TAVI-2.18",
         0},
        {{0x0E, 0, 0x0E, 0, 0x05, 0, 0x0A, 0, 0, 0, 0, 0, 0x2B, 0},
         cmdGetLoaderVersion,
         "TAVI-1.07",
         0},
        {{0x0E, 0, 0x0E, 0, 0x0A, 0, 0x0A, 0, 0, 0, 0, 0, 0x30, 0}, cmdGetPartId, "", 0x26013F37},
    };
    SimDevice device(QuietDevice());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        // Ties BuildRequest to the literal bytes, which the other tests rely on when they build
        // their requests with it.
        EXPECT_EQ(c.Request, BuildRequest(c.Code, simtest::kIdSector, 0));
        const auto reply = Ask(device, c.Request);
        // All three replies are validated under the firmware-version code, whichever request was
        // sent. The ASSERT stops the test before DecodeHeader could read from an empty reply.
        ASSERT_TRUE(IsValidReply(cmdGetFirmwareVersion, reply.Bytes));
        EXPECT_EQ(DecodeHeader(reply.Bytes.data()).Size, reply.Bytes.size());
        if (c.Code == cmdGetPartId) {
            EXPECT_EQ(ReplyPartId(reply.Bytes), c.PartId);
            EXPECT_EQ(reply.Bytes.size(), kPacketHeaderSize + 4u);
        } else {
            EXPECT_EQ(ReplyText(reply.Bytes), c.Text);
            // The terminator counts towards Size: "TAVI-2.18" gives 14 header bytes + 9 characters
            // + 1 zero = 24.
            EXPECT_EQ(reply.Bytes.back(), 0);  // zero-terminated text
        }
    }
}

TEST(SimDevice, AnswersTheServiceTestWithOk) {
    SimDevice device(QuietDevice());
    const auto reply = Ask(device, BuildServiceTestRequest());
    EXPECT_TRUE(IsValidReply(cmdServiceTest, reply.Bytes));
    EXPECT_EQ(reply.Bytes.size(), kPacketHeaderSize);
}

TEST(SimDevice, WritesBlocksErasesSectorsAndKeepsTheBytes) {
    // Runs the same sequence once with the plain command pair and once with the Ex pair, on a
    // fresh device each time.
    for (const uint16_t eraseCode : {cmdEraseSector, cmdEraseSectorEx}) {
        const uint16_t writeCode = eraseCode == cmdEraseSector ? cmdWriteBlock : cmdWriteBlockEx;
        SCOPED_TRACE(writeCode);
        SimDevice device(QuietDevice());
        // Using the second block leaves the first one erased, so the check at the sector's start
        // can show that the write touched nothing before its own address.
        const uint32_t address = kFirstAppAddress + kWriteBlockSize;  // second block of the sector
        const auto write = Ask(device, BuildRequest(writeCode, kFirstAppSector, address, Block(7)));
        // Replies to the Ex commands are validated under the plain command's code, here and for
        // the erase below. Sector and address must match those of the request.
        ASSERT_TRUE(IsValidReply(cmdWriteBlock, write.Bytes, kFirstAppSector, address));
        EXPECT_EQ(ReplyCode(write.Bytes), stOk);
        EXPECT_EQ(FlashAt(device, address, kWriteBlockSize), Block(7));
        EXPECT_EQ(FlashAt(device, kFirstAppAddress, 1), std::vector<uint8_t>{kErasedByte});

        // An erase is addressed by sector number alone; the address field stays 0.
        const auto erase = Ask(device, BuildRequest(eraseCode, kFirstAppSector, 0));
        ASSERT_TRUE(IsValidReply(cmdEraseSector, erase.Bytes, kFirstAppSector));
        EXPECT_EQ(ReplyCode(erase.Bytes), stOk);
        EXPECT_EQ(FlashAt(device, address, kWriteBlockSize),
                  std::vector<uint8_t>(kWriteBlockSize, kErasedByte));
    }
}

TEST(SimDevice, RefusesToWriteOverBytesThatAreNotErased) {
    SimDevice device(QuietDevice());
    Ask(device, WriteRequest(kFirstAppSector, kFirstAppAddress, 1));
    // A different seed makes the two blocks differ, so the final comparison shows that the first
    // write took effect and the second changed nothing.
    const auto again = Ask(device, WriteRequest(kFirstAppSector, kFirstAppAddress, 2));
    const uint16_t status = ReplyCode(again.Bytes);
    // Together with the equality below, these checks keep stSimNotErased distinct from the
    // success, protected and locked codes.
    EXPECT_NE(status, stOk);
    EXPECT_NE(status, stProtected);
    EXPECT_NE(status, stLocked);
    EXPECT_EQ(status, stSimNotErased);
    EXPECT_EQ(FlashAt(device, kFirstAppAddress, kWriteBlockSize), Block(1));
}

// Requests the device refuses; none of them changes the flash.
TEST(SimDevice, RefusesBadRequestsWithAStatusAndLeavesTheFlash) {
    // Lowers the header size field from 14 to 12 and reseals the packet. With a matching checksum,
    // the refusal can only come from the header size.
    auto withHeaderSize = [](std::vector<uint8_t> packet) {
        packet[2] = 12;
        return Reseal(packet);
    };
    // Flips one bit in the low byte of the stored checksum and does not reseal. The size fields
    // stay intact, so the device still frames the packet as a whole request.
    auto withWrongSum = [](std::vector<uint8_t> packet) {
        packet[12] ^= 0x01;
        return packet;
    };
    struct Case {
        const char* Name;
        std::vector<uint16_t> Protected;
        bool Locked;
        std::vector<uint8_t> Request;
        uint16_t Status;
    };
    // Each row breaks one rule. On the default map the last sector is 29 and the flash ends at
    // 0x80000, so sector 30 lies just past it. 0xB000 and 0x9E00 are aligned but belong to sectors
    // 11 and 9, which isolates the mismatch between sector and address from the alignment rule.
    const Case cases[] = {
        {"protected erase", {kFirstAppSector}, false, EraseRequest(kFirstAppSector), stProtected},
        {"protected write",
         {kFirstAppSector},
         false,
         WriteRequest(kFirstAppSector, kFirstAppAddress, 3),
         stProtected},
        {"locked erase", {}, true, EraseRequest(kFirstAppSector), stLocked},
        {"locked write", {}, true, WriteRequest(kFirstAppSector, kFirstAppAddress, 3), stLocked},
        {"erase past the map", {}, false, EraseRequest(30), stSimBadSector},
        {"write past the map", {}, false, WriteRequest(30, 0x80000, 3), stSimBadSector},
        {"block not aligned", {}, false, WriteRequest(kFirstAppSector, 0xA001, 3), stSimBadAddress},
        {"block in another sector",
         {},
         false,
         WriteRequest(kFirstAppSector, 0xB000, 3),
         stSimBadAddress},
        {"block below its sector",
         {},
         false,
         WriteRequest(kFirstAppSector, 0x9E00, 3),
         stSimBadAddress},
        {"wrong checksum",
         {},
         false,
         withWrongSum(WriteRequest(10, kFirstAppAddress, 3)),
         stSimBadChecksum},
        {"wrong header size",
         {},
         false,
         withHeaderSize(EraseRequest(kFirstAppSector)),
         stSimBadLength},
        {"erase with a payload",
         {},
         false,
         BuildRequest(cmdEraseSector, kFirstAppSector, 0, Block(1)),
         stSimBadLength},
        {"short block",
         {},
         false,
         BuildRequest(cmdWriteBlock, kFirstAppSector, kFirstAppAddress,
                      std::vector<uint8_t>(100, 0)),
         stSimBadLength},
        {"unknown command", {}, false, BuildRequest(99, kFirstAppSector, 0), stSimBadCommand},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto config = QuietDevice();
        config.Protected = c.Protected;
        config.Locked = c.Locked;
        SimDevice device(config);
        // Goes to the second block so that the first stays erased; otherwise a write case could be
        // refused for hitting written bytes instead of for its own reason. Where this write is
        // accepted, it also leaves data that an erase would visibly wipe.
        Ask(device, WriteRequest(kFirstAppSector, kFirstAppAddress + kWriteBlockSize, 9));
        // A copy is needed because Flash() gives a view of the live contents, which would follow a
        // change and compare equal to itself.
        const std::vector<uint8_t> before(device.Flash().begin(), device.Flash().end());
        const auto reply = Ask(device, c.Request);
        ASSERT_EQ(reply.Bytes.size(), kPacketHeaderSize);
        const auto header = DecodeHeader(reply.Bytes.data());
        EXPECT_EQ(header.Code, c.Status);
        // A refusal echoes the sector and address of the request, even when these are the fields
        // being refused. Requests and replies share one header layout, so DecodeHeader reads both.
        EXPECT_EQ(header.Sector, DecodeHeader(c.Request.data()).Sector);
        EXPECT_EQ(header.Address, DecodeHeader(c.Request.data()).Address);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), device.Flash().begin()));
    }
}

TEST(SimDevice, LaysOutTheSectorsOfTheMapItsPartImplies) {
    struct Case {
        uint32_t PartId;
        const char* Loader;
        uint16_t LastSector;
        uint32_t LastOffset;
    };
    // A known part id selects the map. The last two rows have part id 0 and differ only in the
    // loader text, so there the text decides: 27 sectors with the TR suffix, 28 without.
    const Case cases[] = {
        {0x26013F37, "TAVI-1.07", 29, 0x78000},  // LPC1768
        {0x26013F33, "TAVI-1.07", 21, 0x38000},  // LPC1766, 256 KB
        {0, "TAVI-1.07TR", 26, 0x7C000},
        {0, "TAVI-1.07", 27, 0x7D000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.LastSector);
        auto config = QuietDevice();
        config.PartId = c.PartId;
        config.Loader = c.Loader;
        SimDevice device(config);
        // Sectors count from 0, so a last sector of 29 means 30 sectors.
        EXPECT_EQ(device.SectorCount(), c.LastSector + 1u);
        // The accepted write shows that the last sector covers LastOffset, and the refused erase
        // of the next number shows that the map ends there.
        const auto last = Ask(device, WriteRequest(c.LastSector, c.LastOffset, 4));
        EXPECT_EQ(ReplyCode(last.Bytes), stOk);
        const auto past = Ask(device, EraseRequest(static_cast<uint16_t>(c.LastSector + 1)));
        EXPECT_EQ(ReplyCode(past.Bytes), stSimBadSector);
    }
}

TEST(SimDevice, FramesRequestsByTheirSizeField) {
    SimDevice device(QuietDevice());
    const auto write = WriteRequest(kFirstAppSector, kFirstAppAddress, 5);
    // Feeds all but the last byte one at a time. The device must keep the partial request between
    // calls and stay silent until the final byte completes it.
    for (size_t i = 0; i + 1 < write.size(); ++i) {
        ASSERT_TRUE(device.Receive({&write[i], 1}).empty());
    }
    EXPECT_EQ(device.Receive({&write.back(), 1}).size(), 1u);

    // Two requests in one call must be split at the first one's Size and answered separately.
    auto two = EraseRequest(11);
    const auto firmware = BuildRequest(cmdGetFirmwareVersion, simtest::kIdSector, 0);
    two.insert(two.end(), firmware.begin(), firmware.end());
    EXPECT_EQ(device.Receive(two).size(), 2u);

    const std::string text(kStartBootLoader);
    EXPECT_TRUE(device.Receive({reinterpret_cast<const uint8_t*>(text.data()), text.size()})
                    .empty());  // no request can be that long: dropped
    // An answer here shows that nothing of the dropped text was left in front of the next request.
    EXPECT_EQ(device.Receive(firmware).size(), 1u);

    // Leaves an unfinished request queued. Without the discard, the first 9 bytes of the next
    // request would complete it to a garbled 14-byte packet.
    device.Receive({firmware.data(), 5});
    device.DiscardInput();
    EXPECT_EQ(device.Receive(firmware).size(), 1u);
}

TEST(SimDevice, ApplicationFirmwareStartsTheLoaderOnlyAfterPowerComesBack) {
    auto config = QuietDevice();
    config.Mode = SimMode::Application;
    SimDevice device(config);
    const auto firmware = BuildRequest(cmdGetFirmwareVersion, simtest::kIdSector, 0);
    // In application mode packets get no answer, and these 14 bytes must not keep the start text
    // that follows from being recognised.
    EXPECT_TRUE(device.Receive(firmware).empty());

    const auto* text = reinterpret_cast<const uint8_t*>(kStartBootLoader.data());
    // Cutting the text after 10 bytes checks that it is collected across calls, as packets are in
    // loader mode.
    EXPECT_TRUE(device.Receive({text, 10}).empty());
    const auto replies = device.Receive({text + 10, kStartBootLoader.size() - 10});
    ASSERT_EQ(replies.size(), 1u);
    // The answer is the bare kStarted text without a packet header, so it is compared as a string.
    EXPECT_EQ(std::string(replies[0].Bytes.begin(), replies[0].Bytes.end()), kStarted);
    // The text only records the wish for the loader. The mode stays Application and packets remain
    // unanswered until PowerUp acts on it.
    EXPECT_TRUE(device.LoaderRequested());
    EXPECT_EQ(device.Mode(), SimMode::Application);
    EXPECT_TRUE(device.Receive(firmware).empty());

    device.PowerUp();
    EXPECT_EQ(device.Mode(), SimMode::Loader);
    EXPECT_TRUE(IsValidReply(cmdGetFirmwareVersion, Ask(device, firmware).Bytes));
}

TEST(SimDevice, RealisticLatencyDelaysRepliesByWhatTheRequestDoes) {
    struct Case {
        SimLatency Latency;
        std::vector<uint8_t> Request;
        uint32_t DelayMs;
    };
    // The expected delay is the exchange latency plus the cost of the operation; a query adds
    // nothing. Erasing a sector that is already blank still costs the full erase time. The last
    // row repeats that erase with latency off and expects 0.
    const Case cases[] = {
        {SimLatency::Realistic, BuildRequest(cmdGetPartId, 10, 0), kExchangeLatencyMs},
        {SimLatency::Realistic, EraseRequest(12), kExchangeLatencyMs + kEraseLatencyMs},
        {SimLatency::Realistic, WriteRequest(kFirstAppSector, kFirstAppAddress, 1),
         kExchangeLatencyMs + kBlockLatencyMs},
        {SimLatency::None, EraseRequest(12), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.DelayMs);
        auto config = QuietDevice();
        config.Latency = c.Latency;
        SimDevice device(config);
        // The device does not wait itself: it reports the delay with the reply, so the test needs
        // no clock.
        EXPECT_EQ(Ask(device, c.Request).DelayMs, c.DelayMs);
    }
}

}  // namespace
}  // namespace korvalin
