// Tests of the boot-loader packet header, request building and reply acceptance.
#include "link/packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/boot_loader_reply.h"

namespace korvalin {
namespace {

using Bytes = std::vector<uint8_t>;

// A reply of `length` bytes whose first bytes are the encoded header (cut short when length < 14)
// and whose payload bytes are 'A'.
Bytes MakeReply(const PacketHeader& header, size_t length) {
    // The header is encoded with the values it was given: a checksum of 0 stays 0, so these
    // replies are not sealed.
    Bytes reply = test::ReplyBytes(header);
    // The resize cuts as well as pads: length 13 drops the last checksum byte, length 25 adds
    // eleven 'A's. The header's Size field is left alone, so a case can state one size and deliver
    // another.
    reply.resize(length, uint8_t{'A'});
    return reply;
}

// Shorthand for reply headers. The code argument holds a status here, since a reply carries its
// status in the field where a request carries its command.
PacketHeader Header(uint16_t size, uint16_t headerSize, uint16_t code, uint16_t sector,
                    uint32_t address = 0, uint16_t checksum = 0) {
    return PacketHeader{size, headerSize, code, sector, address, checksum};
}

TEST(PacketHeader, EncodesEveryFieldLittleEndianAtItsOffset) {
    // The wire bytes run from 1 to 14 with no repeats, so a swapped byte or a field at the wrong
    // offset changes the result. Address 0x0C0B0A09, for instance, must come out as 9, 10, 11, 12.
    const PacketHeader header{0x0201, 0x0403, 0x0605, 0x0807, 0x0C0B0A09, 0x0E0D};
    Bytes wire(kPacketHeaderSize);
    EncodeHeader(header, wire.data());
    EXPECT_EQ(wire, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));

    // The bytes above already fix the encoder, so this round trip fixes the decoder too; on its
    // own it would miss an error that both share.
    const PacketHeader back = DecodeHeader(wire.data());
    EXPECT_EQ(back.Size, header.Size);
    EXPECT_EQ(back.HeaderSize, header.HeaderSize);
    EXPECT_EQ(back.Code, header.Code);
    EXPECT_EQ(back.Sector, header.Sector);
    EXPECT_EQ(back.Address, header.Address);
    EXPECT_EQ(back.Checksum, header.Checksum);
}

TEST(BuildRequest, IdentificationRequestsMatchTheWireBytes) {
    // The expected bytes are literals and do not come from the encoder. The checksum at offset 12
    // is the sum of the other words: for the firmware version 0x0E + 0x0E + 0x04 + 0x0A = 0x2A.
    struct Case {
        uint16_t code;
        Bytes wire;
    };
    const Case cases[] = {
        {cmdGetFirmwareVersion, {0x0E, 0, 0x0E, 0, 0x04, 0, 0x0A, 0, 0, 0, 0, 0, 0x2A, 0}},
        {cmdGetLoaderVersion, {0x0E, 0, 0x0E, 0, 0x05, 0, 0x0A, 0, 0, 0, 0, 0, 0x2B, 0}},
        {cmdGetPartId, {0x0E, 0, 0x0E, 0, 0x0A, 0, 0x0A, 0, 0, 0, 0, 0, 0x30, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CommandName(c.code));
        EXPECT_EQ(BuildRequest(c.code, kQuerySector, 0), c.wire);
    }
}

TEST(BuildRequest, ServiceTestRequestIsThirtyBytes) {
    // Sixteen bytes are spelled out and the resize adds fourteen zeros. The payload word 0x15
    // counts in the checksum: 0x1E + 0x0E + 0x37 + 0x0A + 0x15 = 0x82.
    Bytes wire{0x1E, 0, 0x0E, 0, 0x37, 0, 0x0A, 0, 0, 0, 0, 0, 0x82, 0, 0x15, 0};
    wire.resize(30, 0);
    EXPECT_EQ(BuildServiceTestRequest(), wire);
}

TEST(BuildRequest, WriteRequestChecksumCoversHeaderAndPayload) {
    Bytes payload(kWriteBlockSize);
    for (size_t i = 0; i < payload.size(); ++i) {
        // The bytes count from 0 to 255 twice over the block, so a payload copied one byte out of
        // place would not compare equal.
        payload[i] = static_cast<uint8_t>(i & 0xFF);
    }
    const Bytes request = BuildRequest(cmdWriteBlock, 12, 0xC600, payload);
    // 14 header bytes and 512 of payload. This has to be an ASSERT: the decode and the comparison
    // from offset 14 below read the request without checking its length.
    ASSERT_EQ(request.size(), 526u);
    const PacketHeader header = DecodeHeader(request.data());
    EXPECT_EQ(header.Size, 526);
    EXPECT_EQ(header.HeaderSize, 14);
    EXPECT_EQ(header.Code, cmdWriteBlock);
    EXPECT_EQ(header.Sector, 12);
    // The payload words add up to 0x807F00 and the header words to 0xC82A, together 0x81472A.
    // Folding the carries back in gives 0x472A + 0x81 = 0x47AB; a sum that merely dropped them
    // would give 0x472A.
    EXPECT_EQ(header.Address, 0xC600u);
    // The one's-complement sum of the 263 words with the field as 0, worked out by hand.
    EXPECT_EQ(header.Checksum, 0x47AB);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), request.begin() + 14));
}

TEST(BuildRequest, RefusesAPayloadBeyondASixteenBitSize) {
    // Size is a 16-bit field that counts the header too, so 65535 - 14 payload bytes fill it
    // exactly. With one more the total would be 65536 and wrap to 0; BuildRequest then returns an
    // empty vector, which callers must check for.
    EXPECT_EQ(BuildRequest(cmdWriteBlock, 0, 0, Bytes(65535 - 14)).size(), 65535u);
    EXPECT_TRUE(BuildRequest(cmdWriteBlock, 0, 0, Bytes(65535 - 13)).empty());
}

TEST(SealPacket, SealedPacketsPassAndAnyChangedByteFails) {
    Bytes request = BuildRequest(cmdWriteBlockEx, 12, 0x10200, Bytes(kWriteBlockSize, 0x5A));
    EXPECT_TRUE(IsSealed(request));
    // The offsets touch Size, Sector, both checksum bytes and the end of the payload. Flipping one
    // bit moves a single word by 1 or 256, a difference that a one's-complement sum cannot hide.
    for (const size_t at : {size_t{0}, size_t{6}, size_t{12}, size_t{13}, request.size() - 1}) {
        Bytes changed = request;
        changed[at] ^= 0x01;
        EXPECT_FALSE(IsSealed(changed)) << "byte " << at;
        // Sealing again must give a good packet even when the old checksum was the damaged part,
        // so the stored value may not enter the new sum. At byte 0 Size becomes 527 for 526 bytes
        // and the packet still counts as sealed: IsSealed does not compare Size with the length.
        SealPacket(changed);
        EXPECT_TRUE(IsSealed(changed)) << "byte " << at;
    }
    // Thirteen bytes cannot hold the checksum field at offsets 12 and 13, so the length has to be
    // tested before the field is read.
    EXPECT_FALSE(IsSealed(Bytes(kPacketHeaderSize - 1, 0)));
}

TEST(CommandTable, BuiltRequestsHaveTheTableSizes) {
    for (const CommandInfo& info : kCommands) {
        SCOPED_TRACE(info.Name);
        EXPECT_EQ(CommandName(info.Code), info.Name);
        // The address is compared, not the contents: the lookup must return the row itself. Two
        // rows with the same code would therefore fail here for one of them.
        EXPECT_EQ(FindCommand(info.Code), &info);
        // A row's RequestSize counts the header, so it must be at least 14 or this subtraction
        // goes below zero.
        const Bytes payload(info.RequestSize - kPacketHeaderSize);
        EXPECT_EQ(BuildRequest(info.Code, 0, 0, payload).size(), info.RequestSize);
    }
    // The service test has a builder of its own with a fixed payload, so its length is checked
    // against the table separately.
    EXPECT_EQ(BuildServiceTestRequest().size(), FindCommand(cmdServiceTest)->RequestSize);
    // Code 3 has no row. The lookup then gives nullptr, which callers must test, while CommandName
    // still returns a printable text.
    EXPECT_EQ(FindCommand(3), nullptr);
    EXPECT_EQ(CommandName(3), "unknown");
}

// The sector and address are those that were asked for, while the reply carries its own; a case
// shows a wrong echo by making the two differ.
struct ReplyCase {
    const char* name;
    uint16_t command;
    Bytes reply;
    uint16_t sector;
    uint32_t address;
    bool valid;
};

TEST(ReplyRules, AcceptOrRejectPerCommandRow) {
    // Most refused rows change one property of an accepted one, so a failure points at the rule
    // concerned. Identification and service replies carry sector 10 while 0 is asked for, which
    // shows that they are not held to an echo. Wrong checksums are accepted throughout: a reply's
    // checksum is not judged.
    const ReplyCase cases[] = {
        // Erase: exactly 14 bytes, Size and HeaderSize 14, the sector echoed; status not judged.
        {"erase ok", cmdEraseSector, MakeReply(Header(14, 14, stOk, 5), 14), 5, 0, true},
        {"erase protected", cmdEraseSector, MakeReply(Header(14, 14, stProtected, 5), 14), 5, 0,
         true},
        {"erase locked", cmdEraseSector, MakeReply(Header(14, 14, stLocked, 5), 14), 5, 0, true},
        {"erase wrong sector", cmdEraseSector, MakeReply(Header(14, 14, stOk, 6), 14), 5, 0, false},
        {"erase Size 15", cmdEraseSector, MakeReply(Header(15, 14, stOk, 5), 14), 5, 0, false},
        {"erase HeaderSize 12", cmdEraseSector, MakeReply(Header(14, 12, stOk, 5), 14), 5, 0,
         false},
        {"erase 13 bytes", cmdEraseSector, MakeReply(Header(14, 14, stOk, 5), 13), 5, 0, false},
        {"erase 15 bytes", cmdEraseSector, MakeReply(Header(14, 14, stOk, 5), 15), 5, 0, false},
        {"erase address ignored", cmdEraseSector, MakeReply(Header(14, 14, stOk, 5, 0x1234), 14), 5,
         0, true},
        {"erase wrong checksum", cmdEraseSector, MakeReply(Header(14, 14, stOk, 5, 0, 0xBEEF), 14),
         5, 0, true},
        {"erase ex ok", cmdEraseSectorEx, MakeReply(Header(14, 14, stOk, 20), 14), 20, 0, true},
        {"erase ex wrong sector", cmdEraseSectorEx, MakeReply(Header(14, 14, stOk, 21), 14), 20, 0,
         false},
        // Write: as erase, and the address echoed.
        {"write ok", cmdWriteBlock, MakeReply(Header(14, 14, stOk, 12, 0xC600), 14), 12, 0xC600,
         true},
        {"write wrong address", cmdWriteBlock, MakeReply(Header(14, 14, stOk, 12, 0xC400), 14), 12,
         0xC600, false},
        {"write wrong sector", cmdWriteBlock, MakeReply(Header(14, 14, stOk, 13, 0xC600), 14), 12,
         0xC600, false},
        {"write 13 bytes", cmdWriteBlock, MakeReply(Header(14, 14, stOk, 12, 0xC600), 13), 12,
         0xC600, false},
        {"write Size 526", cmdWriteBlock, MakeReply(Header(526, 14, stOk, 12, 0xC600), 14), 12,
         0xC600, false},
        {"write wrong checksum", cmdWriteBlock,
         MakeReply(Header(14, 14, stOk, 12, 0xC600, 0xFFFF), 14), 12, 0xC600, true},
        {"write ex ok", cmdWriteBlockEx, MakeReply(Header(14, 14, stOk, 12, 0xC600), 14), 12,
         0xC600, true},
        // Identification: whole, HeaderSize 14, status stOk, Size above 14 (18 for the part id).
        {"firmware version", cmdGetFirmwareVersion, MakeReply(Header(25, 14, stOk, 10), 25), 0, 0,
         true},
        {"loader version", cmdGetLoaderVersion, MakeReply(Header(25, 14, stOk, 10), 25), 0, 0,
         true},
        {"part id", cmdGetPartId, MakeReply(Header(18, 14, stOk, 10), 18), 0, 0, true},
        {"identification Size 14", cmdGetFirmwareVersion, MakeReply(Header(14, 14, stOk, 10), 14),
         0, 0, false},
        {"identification status 131", cmdGetLoaderVersion,
         MakeReply(Header(25, 14, stProtected, 10), 25), 0, 0, false},
        {"identification HeaderSize 16", cmdGetPartId, MakeReply(Header(18, 16, stOk, 10), 18), 0,
         0, false},
        {"identification 13 bytes", cmdGetPartId, MakeReply(Header(18, 14, stOk, 10), 13), 0, 0,
         false},
        {"identification Size beyond bytes received", cmdGetFirmwareVersion,
         MakeReply(Header(40, 14, stOk, 10), 14), 0, 0, false},
        {"identification bytes beyond its Size", cmdGetLoaderVersion,
         MakeReply(Header(20, 14, stOk, 10), 25), 0, 0, false},
        {"part id with less than four payload bytes", cmdGetPartId,
         MakeReply(Header(17, 14, stOk, 10), 17), 0, 0, false},
        {"part id with more payload", cmdGetPartId, MakeReply(Header(20, 14, stOk, 10), 20), 0, 0,
         false},
        {"identification any sector", cmdGetFirmwareVersion, MakeReply(Header(25, 14, stOk, 0), 25),
         0, 0, true},
        {"identification wrong checksum", cmdGetPartId,
         MakeReply(Header(18, 14, stOk, 10, 0, 0x1111), 18), 0, 0, true},
        // Service: whole, HeaderSize 14, status stOk, Size at least 14.
        {"service Size 14", cmdServiceTest, MakeReply(Header(14, 14, stOk, 10), 14), 0, 0, true},
        {"service Size 13", cmdServiceTest, MakeReply(Header(13, 14, stOk, 10), 14), 0, 0, false},
        {"service status 131", cmdServiceTest, MakeReply(Header(14, 14, stProtected, 10), 14), 0, 0,
         false},
        {"service HeaderSize 15", cmdServiceTest, MakeReply(Header(14, 15, stOk, 10), 14), 0, 0,
         false},
        {"service 13 bytes", cmdServiceTest, MakeReply(Header(14, 14, stOk, 10), 13), 0, 0, false},
        {"service reply with payload", cmdServiceTest, MakeReply(Header(30, 14, stOk, 10), 30), 0,
         0, true},
        {"service bytes beyond its Size", cmdServiceTest, MakeReply(Header(30, 14, stOk, 10), 1024),
         0, 0, false},
        {"service Size beyond bytes received", cmdServiceTest,
         MakeReply(Header(30, 14, stOk, 10), 20), 0, 0, false},
        {"service wrong checksum", cmdServiceTest,
         MakeReply(Header(14, 14, stOk, 10, 0, 0xABCD), 14), 0, 0, true},
        // Empty replies and unknown commands.
        {"erase empty", cmdEraseSector, Bytes{}, 0, 0, false},
        {"identification empty", cmdGetPartId, Bytes{}, 0, 0, false},
        {"service empty", cmdServiceTest, Bytes{}, 0, 0, false},
        {"unknown command", 3, MakeReply(Header(14, 14, stOk, 0), 14), 0, 0, false},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidReply(c.command, c.reply, c.sector, c.address), c.valid);
    }
}

// What each command's reply must look like, written out here apart from the command table, so that
// a wrong row in that table shows.
struct ReplyShape {
    uint16_t Command;
    // Both limits are inclusive and apply to the header's Size field, not to the bytes that
    // arrived. 14 to 14 means a bare header and nothing else.
    uint16_t MinSize;
    // 0xFFFF is the largest value the field can hold, so it stands for no upper limit.
    uint16_t MaxSize;
    // When false, a reply with a failure status is still valid, and whoever takes it must look at
    // the status before counting the command as done.
    bool StatusJudged;
    // The header field must equal the request's; when false, any value is accepted.
    bool EchoesSector;
    bool EchoesAddress;
};

// The version replies start at 15 because they need at least one payload byte. The part id is
// fixed at 18, the header and four bytes.
constexpr ReplyShape kReplyShapes[] = {
    {cmdEraseSector, 14, 14, false, true, false},
    {cmdEraseSectorEx, 14, 14, false, true, false},
    {cmdWriteBlock, 14, 14, false, true, true},
    {cmdWriteBlockEx, 14, 14, false, true, true},
    {cmdGetFirmwareVersion, 15, 0xFFFF, true, false, false},
    {cmdGetLoaderVersion, 15, 0xFFFF, true, false, false},
    {cmdGetPartId, 18, 18, true, false, false},
    {cmdServiceTest, 14, 0xFFFF, true, false, false},
};

// One reply to a request of sector 12 and address 0xC600.
struct ReplyVariant {
    const char* Name;
    PacketHeader Header;
    // Kept apart from Header.Size so that a reply can arrive cut short or with bytes behind it.
    size_t Length;  // bytes that arrive
    bool Fits;      // ReplyFitsRequest, status not judged
    bool Valid;     // IsValidReply
};

// The variants with a wrong echo use the neighbouring values, sector 13 and address 0xC800.
constexpr uint16_t kAskedSector = 12;
constexpr uint32_t kAskedAddress = 0xC600;

// Builds the replies from one good header, changing one thing at a time, and derives both expected
// results from the shape. A new command therefore needs a row in kReplyShapes and no new variants.
std::vector<ReplyVariant> VariantsOf(const ReplyShape& shape) {
    // The address is filled in even for commands that do not echo it, and the checksum stays 0,
    // which the accepted variants show to be no obstacle.
    const PacketHeader good{shape.MinSize, kPacketHeaderSize, stOk, kAskedSector, kAskedAddress, 0};
    // Changes a copy, so each variant starts again from the untouched good header.
    const auto with = [&good](auto change) {
        PacketHeader header = good;
        change(header);
        return header;
    };
    // Held as size_t so that the lengths one below and one above it fit the Length field without a
    // narrowing conversion.
    const size_t least = shape.MinSize;
    // Fits and Valid part ways where the fault lies in the bytes that arrived or in the status,
    // since ReplyFitsRequest sees just the header. For the part id, 14 bytes of a stated 18 fit
    // but are not valid; for an erase the bare header is the whole reply, so both hold.
    std::vector<ReplyVariant> variants = {
        {"smallest Size", good, least, true, true},
        {"largest Size", with([&](PacketHeader& h) { h.Size = shape.MaxSize; }), shape.MaxSize,
         true, true},
        {"one byte missing", good, least - 1, true, false},
        {"one byte beyond its Size", good, least + 1, true, false},
        {"header only", good, kPacketHeaderSize, true, least == kPacketHeaderSize},
        {"HeaderSize 13", with([](PacketHeader& h) { h.HeaderSize = 13; }), least, false, false},
        {"HeaderSize 15", with([](PacketHeader& h) { h.HeaderSize = 15; }), least, false, false},
        {"status 131", with([](PacketHeader& h) { h.Code = stProtected; }), least, true,
         !shape.StatusJudged},
        {"status 138", with([](PacketHeader& h) { h.Code = stLocked; }), least, true,
         !shape.StatusJudged},
        {"status 0", with([](PacketHeader& h) { h.Code = 0; }), least, true, !shape.StatusJudged},
        {"another sector",
         with([](PacketHeader& h) { h.Sector = static_cast<uint16_t>(kAskedSector + 1); }), least,
         !shape.EchoesSector, !shape.EchoesSector},
        {"another address", with([](PacketHeader& h) { h.Address = kAskedAddress + 0x200; }), least,
         !shape.EchoesAddress, !shape.EchoesAddress},
        {"checksum not the packet's", with([](PacketHeader& h) { h.Checksum = 0xBEEF; }), least,
         true, true},
    };
    // Size and length go down together, so the size limit is what refuses the reply and not a
    // mismatch between them: 14 for a version, 17 for the part id. With a smallest of 14 the reply
    // would be 13 bytes, less than a header, so that variant is left out.
    if (shape.MinSize > kPacketHeaderSize) {
        variants.push_back({"Size below the smallest", with([&](PacketHeader& h) {
                                h.Size = static_cast<uint16_t>(shape.MinSize - 1);
                            }),
                            least - 1, false, false});
    }
    // At 0xFFFF there is no larger Size to try: adding 1 would wrap to 0 in the cast. The fixed
    // sizes give 15 for erase and write and 19 for the part id.
    if (shape.MaxSize < 0xFFFF) {
        variants.push_back({"Size above the largest", with([&](PacketHeader& h) {
                                h.Size = static_cast<uint16_t>(shape.MaxSize + 1);
                            }),
                            size_t{shape.MaxSize} + 1, false, false});
    }
    return variants;
}

TEST(ReplyRules, EveryCommandHasAWrittenOutShape) {
    // The loop below finds a command without a shape; the equal counts also catch a shape whose
    // command has left the table, or one listed twice.
    EXPECT_EQ(std::size(kReplyShapes), kCommands.size());
    for (const CommandInfo& info : kCommands) {
        const auto found =
            std::find_if(std::begin(kReplyShapes), std::end(kReplyShapes),
                         [&info](const ReplyShape& s) { return s.Command == info.Code; });
        EXPECT_NE(found, std::end(kReplyShapes)) << info.Name;
    }
}

TEST(ReplyRules, EachCommandTakesItsOwnRepliesAndRefusesTheRest) {
    for (const ReplyShape& shape : kReplyShapes) {
        // The request's Size is 0 because no expected result depends on it; the command, sector
        // and address are what a reply is compared with.
        const PacketHeader request{0, kPacketHeaderSize, shape.Command, kAskedSector, kAskedAddress,
                                   0};
        for (const ReplyVariant& v : VariantsOf(shape)) {
            SCOPED_TRACE(std::string(CommandName(shape.Command)) + ": " + v.Name);
            const Bytes reply = MakeReply(v.Header, v.Length);
            EXPECT_EQ(IsValidReply(shape.Command, reply, kAskedSector, kAskedAddress), v.Valid);
            // The overload that takes a request header must agree with the one that takes its
            // fields singly.
            EXPECT_EQ(IsValidReply(request, reply), v.Valid);
            // The header is passed as built, not decoded from the reply, so the length that
            // arrived has no part in this result.
            EXPECT_EQ(ReplyFitsRequest(v.Header, request), v.Fits);
            // With the status judged, a whole reply fits exactly when it is valid.
            if (IsWholeReply(reply)) {
                // For example, status 131 on a part id reply fits without the third argument and
                // does not fit with it. A reply with a byte missing is kept out by the condition,
                // since its header alone would still fit.
                EXPECT_EQ(ReplyFitsRequest(v.Header, request, true), v.Valid);
            }
        }
    }
}

TEST(ReplyText, RunsFromOffsetFourteenToTheFirstZeroOrTheEnd) {
    struct Case {
        const char* name;
        Bytes payload;
        std::string text;
    };
    // What follows the first zero is dropped, a missing zero is no error, and bytes above 0x7F
    // pass through unchanged.
    const Case cases[] = {
        {"terminated", {'Z', 'E', 'L', 'T', '-', '9', '.', '1', '3', 0, 'x', 'y'}, "ZELT-9.13"},
        {"unterminated", {'T', 'A', 'V', 'I', '-', '2', '.', '1', '9'}, "TAVI-2.19"},
        {"leading zero", {0, 'A', 'B'}, ""},
        {"header only", {}, ""},
        {"eight-bit bytes kept", {0xD0, 0x9F, 0}, "\xD0\x9F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The header is all zeros, so its Size is 0 and the text is still found: ReplyText goes by
        // the length of the vector. It does not validate the reply, which has to be done
        // separately.
        Bytes reply(kPacketHeaderSize, 0);
        reply.insert(reply.end(), c.payload.begin(), c.payload.end());
        EXPECT_EQ(ReplyText(reply), c.text);
    }
    // A reply shorter than the header has no text, even though its bytes are printable.
    EXPECT_EQ(ReplyText(Bytes(10, 'A')), "");
}

TEST(ReplyPartId, ReadsFourLittleEndianBytesAtFourteen) {
    struct Case {
        const char* name;
        Bytes payload;
        uint32_t partId;
    };
    // The lowest byte comes first: 0x37, 0x3F, 0x01, 0x26 make 0x26013F37. Bytes after the fourth
    // are ignored and missing ones count as 0, so two bytes give 0x3F37.
    const Case cases[] = {
        {"whole", {0x37, 0x3F, 0x01, 0x26}, 0x26013F37},
        {"longer", {0x33, 0x3F, 0x01, 0x26, 0xAA, 0xBB}, 0x26013F33},
        {"two bytes", {0x37, 0x3F}, 0x3F37},
        {"header only", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes reply(kPacketHeaderSize, 0);
        reply.insert(reply.end(), c.payload.begin(), c.payload.end());
        EXPECT_EQ(ReplyPartId(reply), c.partId);
    }
    // Four bytes are too few for a header and must not be taken for the id itself. The result 0
    // thus also means that there was no id to read.
    EXPECT_EQ(ReplyPartId(Bytes(4, 0xFF)), 0u);
}

// A boot loader that does not know a query's command says so with a whole reply of its own
// status; a spoilt reply or another status is no such answer.
TEST(UnknownCommandReply, IsAWholeReplyWithTheUnknownCommandStatus) {
    struct Case {
        const char* name;
        Bytes reply;
        bool unknown;
    };
    // The status alone is not enough: the bytes must match the stated Size, HeaderSize must be 14,
    // and Size may not exceed the 18 of a part-code reply, so 19 is refused.
    const Case cases[] = {
        {"bare header", MakeReply(Header(14, 14, stUnknownCommand, 10), 14), true},
        {"with the part code's four bytes", MakeReply(Header(18, 14, stUnknownCommand, 10), 18),
         true},
        {"longer than a part-code reply", MakeReply(Header(19, 14, stUnknownCommand, 10), 19),
         false},
        {"cut short", MakeReply(Header(18, 14, stUnknownCommand, 10), 16), false},
        {"longer than it states", MakeReply(Header(14, 14, stUnknownCommand, 10), 15), false},
        {"header size not 14", MakeReply(Header(14, 12, stUnknownCommand, 10), 14), false},
        {"another failure status", MakeReply(Header(14, 14, stProtected, 10), 14), false},
        {"a valid part code", MakeReply(Header(18, 14, stOk, 10), 18), false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsUnknownCommandReply(c.reply), c.unknown);
    }
}

}  // namespace
}  // namespace korvalin

namespace korvalin {
namespace {

// The status is stOk throughout, so the cases below turn on size, sector, address and HeaderSize.
PacketHeader Reply(uint16_t size, uint16_t sector, uint32_t address = 0, uint16_t headerSize = 14) {
    return {size, headerSize, stOk, sector, address, 0};
}

// Size is 0 here as well, since the comparison with a reply does not use it.
PacketHeader Request(uint16_t code, uint16_t sector, uint32_t address = 0) {
    return {0, kPacketHeaderSize, code, sector, address, 0};
}

TEST(LeftOverReply, OnlyAReplyThatFitsTheEarlierRequestAndNotThisOneIsLeftOver) {
    struct Case {
        const char* Name;
        PacketHeader Reply;
        PacketHeader Request;
        // Empty when nothing was sent before; a reply then cannot be left over, however badly it
        // fits the present request.
        std::optional<PacketHeader> Earlier;
        bool Fits;      // ReplyFitsRequest(Reply, Request)
        bool LeftOver;  // IsLeftOverReply
    };
    // A block's reply at 0xA000 that arrives while 0xA200 is asked for fits the earlier request
    // and not this one, so it is left over. If it fits both, as after a resend or between two
    // version queries, it counts as this request's own. A command without a rule fits any reply
    // here, whereas IsValidReply refuses an unknown command.
    const Case cases[] = {
        {"the block's own reply", Reply(14, 10, 0xA200), Request(cmdWriteBlockEx, 10, 0xA200),
         Request(cmdWriteBlockEx, 10, 0xA000), true, false},
        {"the previous block's reply", Reply(14, 10, 0xA000), Request(cmdWriteBlockEx, 10, 0xA200),
         Request(cmdWriteBlockEx, 10, 0xA000), false, true},
        {"a wrong echo that fits no request is the device's own answer", Reply(14, 10, 0x1234),
         Request(cmdWriteBlockEx, 10, 0xA200), Request(cmdWriteBlockEx, 10, 0xA000), false, false},
        {"a resend: the same request before", Reply(14, 10, 0xA200),
         Request(cmdWriteBlockEx, 10, 0xA200), Request(cmdWriteBlockEx, 10, 0xA200), true, false},
        {"nothing sent before", Reply(14, 10, 0xA000), Request(cmdWriteBlockEx, 10, 0xA200),
         std::nullopt, false, false},
        {"a write reply ahead of an erase reply", Reply(14, 10, 0xAE00),
         Request(cmdEraseSectorEx, 12), Request(cmdWriteBlockEx, 10, 0xAE00), false, true},
        {"the erase compares no address", Reply(14, 12, 0x99), Request(cmdEraseSector, 12),
         std::nullopt, true, false},
        {"an identification reply ahead of an erase reply", Reply(18, 10),
         Request(cmdEraseSectorEx, 12), Request(cmdGetPartId, 10), false, true},
        {"a version reply ahead of the part code's reply", Reply(24, 10), Request(cmdGetPartId, 10),
         Request(cmdGetLoaderVersion, 10), false, true},
        {"identification replies cannot be told apart", Reply(24, 10),
         Request(cmdGetLoaderVersion, 10), Request(cmdGetFirmwareVersion, 10), true, false},
        {"an identification reply needs a payload", Reply(14, 10), Request(cmdGetPartId, 10),
         std::nullopt, false, false},
        {"a service reply may be a bare header", Reply(14, 10), Request(cmdServiceTest, 10),
         std::nullopt, true, false},
        {"HeaderSize must be 14", Reply(14, 12, 0, 16), Request(cmdEraseSectorEx, 12), std::nullopt,
         false, false},
        {"an unknown command cannot be judged", Reply(3, 0), Request(99, 10),
         Request(cmdEraseSectorEx, 3), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ReplyFitsRequest(c.Reply, c.Request), c.Fits);
        // The earlier request is passed as a pointer, with nullptr for none; it points into the
        // case, which outlives the call.
        EXPECT_EQ(IsLeftOverReply(c.Reply, c.Request, c.Earlier ? &*c.Earlier : nullptr),
                  c.LeftOver);
    }
}

}  // namespace
}  // namespace korvalin
